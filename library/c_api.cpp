// The C interface over the C++ one: each handle holds the C++ object, and
// no exception crosses into C (an allocation failure is a failed call).
#include "qorondel.h"

#include <cstdlib>
#include <cstring>
#include <new>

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

void qor_free(void* p) { std::free(p); }
