// The C interface over the C++ one: each handle holds the C++ object, and
// no exception crosses into C (an allocation failure is a failed call).
#include "qorondel.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "qorondel/qorondel.h"

struct qor_diagnostics {
  qorondel::Diagnostics d;
};
struct qor_table {
  qorondel::Table t;
};
struct qor_translator {
  qorondel::Translator t;
};

const char* qor_version(void) { return qorondel::version(); }

qor_diagnostics* qor_diagnostics_new(void) { return new (std::nothrow) qor_diagnostics; }

void qor_diagnostics_free(qor_diagnostics* d) { delete d; }

size_t qor_diagnostics_count(const qor_diagnostics* d) {
  return d != nullptr ? d->d.records().size() : 0;
}

int qor_diagnostics_get(const qor_diagnostics* d, size_t i, qor_diagnostic* out) {
  if (d == nullptr || out == nullptr || i >= d->d.records().size()) return -1;
  const qorondel::Diagnostic& r = d->d.records()[i];
  out->severity = r.severity == qorondel::Severity::error ? QOR_SEVERITY_ERROR : QOR_SEVERITY_WARNING;
  out->code = r.code.c_str();
  out->message = r.message.c_str();
  out->function = r.function.c_str();
  out->source = r.place.source.c_str();
  out->line = r.place.line;
  out->column = r.place.column;
  return 0;
}

void qor_diagnostics_clear(qor_diagnostics* d) {
  if (d != nullptr) d->d.clear();
}

qor_table* qor_table_open(const char* name, const char* data_dir, qor_diagnostics* diag) {
  try {
    qorondel::Diagnostics dropped;
    qorondel::Diagnostics& sink = diag != nullptr ? diag->d : dropped;
    if (name == nullptr) {
      sink.report({qorondel::Severity::error, "argument.invalid", "No table named", "", {}});
      return nullptr;
    }
    std::optional<qorondel::Table> t =
        qorondel::Table::open(name, sink, data_dir != nullptr ? data_dir : "");
    return t ? new qor_table{std::move(*t)} : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void qor_table_free(qor_table* t) { delete t; }

qor_translator* qor_translator_new(const qor_table* t) {
  if (t == nullptr) return nullptr;
  try {
    return new qor_translator{qorondel::Translator(t->t)};
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void qor_translator_free(qor_translator* tr) { delete tr; }

int qor_translate(qor_translator* tr, const char* text, size_t len, int grade, int form,
                  char** braille, size_t* braille_len, qor_diagnostics* diag) {
  if (braille != nullptr) *braille = nullptr;
  if (braille_len != nullptr) *braille_len = 0;
  try {
    qorondel::Diagnostics dropped;
    qorondel::Diagnostics& sink = diag != nullptr ? diag->d : dropped;
    if (tr == nullptr || (text == nullptr && len > 0) || braille == nullptr ||
        (form != QOR_BRAILLE_ASCII && form != QOR_BRAILLE_UNICODE)) {
      sink.report({qorondel::Severity::error, "argument.invalid",
                   "qor_translate needs a translator, the text, a place for the braille and "
                   "QOR_BRAILLE_ASCII or QOR_BRAILLE_UNICODE",
                   "", {}});
      return -1;
    }
    qorondel::TranslateOptions o;
    o.grade = grade;
    o.form = form == QOR_BRAILLE_UNICODE ? qorondel::Braille::unicode : qorondel::Braille::ascii;
    std::string out;
    const auto outcome = tr->t.translate(std::string_view(text != nullptr ? text : "", len), o, out, sink);
    if (outcome == qorondel::Translator::Outcome::refused) return -1;
    char* copy = static_cast<char*>(std::malloc(out.size() + 1));
    if (copy == nullptr) return -1;
    std::memcpy(copy, out.data(), out.size());
    copy[out.size()] = '\0';
    *braille = copy;
    if (braille_len != nullptr) *braille_len = out.size();
    return outcome == qorondel::Translator::Outcome::translated ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int qor_back_translate(qor_translator* tr, const char* braille, size_t len, int grade, char** print,
                       size_t* print_len, qor_diagnostics* diag) {
  if (print != nullptr) *print = nullptr;
  if (print_len != nullptr) *print_len = 0;
  try {
    qorondel::Diagnostics dropped;
    qorondel::Diagnostics& sink = diag != nullptr ? diag->d : dropped;
    if (tr == nullptr || (braille == nullptr && len > 0) || print == nullptr) {
      sink.report({qorondel::Severity::error, "argument.invalid",
                   "qor_back_translate needs a translator, the braille and a place for the print", "", {}});
      return -1;
    }
    std::string out;
    const auto outcome =
        tr->t.back_translate(std::string_view(braille != nullptr ? braille : "", len), grade, out, sink);
    if (outcome == qorondel::Translator::Outcome::refused) return -1;
    char* copy = static_cast<char*>(std::malloc(out.size() + 1));
    if (copy == nullptr) return -1;
    std::memcpy(copy, out.data(), out.size());
    copy[out.size()] = '\0';
    *print = copy;
    if (print_len != nullptr) *print_len = out.size();
    return outcome == qorondel::Translator::Outcome::translated ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

namespace {

char* c_copy(const std::string& s) {
  char* copy = static_cast<char*>(std::malloc(s.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, s.data(), s.size());
  copy[s.size()] = '\0';
  return copy;
}

}  // namespace

int qor_convert(const char* path, const char* code, const char* const* keys, const char* const* values,
                size_t n, char** emb, size_t* emb_len, char** pef, size_t* pef_len, qor_diagnostics* diag) {
  if (emb != nullptr) *emb = nullptr;
  if (emb_len != nullptr) *emb_len = 0;
  if (pef != nullptr) *pef = nullptr;
  if (pef_len != nullptr) *pef_len = 0;
  try {
    qorondel::Diagnostics dropped;
    qorondel::Diagnostics& sink = diag != nullptr ? diag->d : dropped;
    bool keys_given = n == 0 || (keys != nullptr && values != nullptr);
    for (size_t i = 0; keys_given && i < n; ++i) keys_given = keys[i] != nullptr && values[i] != nullptr;
    if (path == nullptr || emb == nullptr || !keys_given) {
      sink.report({qorondel::Severity::error, "argument.invalid",
                   "qor_convert needs the document's path, n keys and values, and a place for the embosser bytes",
                   "", {}});
      return -1;
    }
    qorondel::ConvertOptions o;
    if (code != nullptr) o.code = code;
    for (size_t i = 0; i < n; ++i) o.settings.emplace_back(keys[i], values[i]);
    o.pef = pef != nullptr;
    std::optional<qorondel::Book> book = qorondel::convert(path, o, sink);
    if (!book) return -1;
    char* e = c_copy(book->embosser);
    char* p = pef != nullptr ? c_copy(book->pef.value_or("")) : nullptr;
    if (e == nullptr || (pef != nullptr && p == nullptr)) {
      std::free(e);
      std::free(p);
      return -1;
    }
    *emb = e;
    if (emb_len != nullptr) *emb_len = book->embosser.size();
    if (pef != nullptr) {
      *pef = p;
      if (pef_len != nullptr) *pef_len = book->pef ? book->pef->size() : 0;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

void qor_free(void* p) { std::free(p); }
