// The PEF book read through the importers' safe XML reader: the same
// refusals (entities, depth, text, attributes) and no network.
#include "pef_input.h"

#include <libxml/tree.h>

#include <cstdio>
#include <cstring>

#include "markup.h"

namespace {

constexpr char kPefNamespace[] = "http://www.daisy.org/ns/2008/pef";

bool pef_element(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && n->ns != nullptr && n->ns->href != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(n->ns->href), kPefNamespace) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

const xmlNode* child(const xmlNode* n, const char* name) {
  for (const xmlNode* c = n->children; c != nullptr; c = c->next)
    if (pef_element(c, name)) return c;
  return nullptr;
}

// The code point at s[i] (valid UTF-8, as libxml2 hands text on), its length in n.
unsigned long code_point(std::string_view s, std::size_t i, std::size_t& n) {
  const auto b = static_cast<unsigned char>(s[i]);
  n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + n > s.size()) n = s.size() - i;
  unsigned long c = n == 1 ? b : b & (0x7Fu >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

}  // namespace

bool looks_like_xml(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::size_t at = bytes.find_first_not_of(" \t\r\n");
  return at != std::string_view::npos && bytes[at] == '<';
}

bool read_pef(std::string_view bytes, pef_book& book, std::string& error) {
  book = pef_book{};
  if (bytes.size() > kMaxPefBytes) {
    error = "is larger than the " + std::to_string(kMaxPefBytes >> 20) + " MB read as a PEF book (refused)";
    return false;
  }
  qor::import::DocPtr doc = qor::import::read_xml(bytes, error);
  if (!doc) return false;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!pef_element(root, "pef")) {
    error = "is not a PEF book (its root element is not pef in the namespace " + std::string(kPefNamespace) + ")";
    return false;
  }
  const xmlNode* body = child(root, "body");
  if (body == nullptr) {
    error = "is not a PEF book (it has no body)";
    return false;
  }
  for (const xmlNode* v = body->children; v != nullptr; v = v->next) {
    if (!pef_element(v, "volume")) continue;
    ++book.volumes;
    for (const xmlNode* s = v->children; s != nullptr; s = s->next) {
      if (!pef_element(s, "section")) continue;
      for (const xmlNode* p = s->children; p != nullptr; p = p->next) {
        if (!pef_element(p, "page")) continue;
        pef_page page;
        page.volume = book.volumes;
        for (const xmlNode* r = p->children; r != nullptr; r = r->next) {
          if (!pef_element(r, "row")) continue;
          // Only text: an entity that was not read (one a DTD from
          // outside would declare) or an element would be cells lost.
          for (const xmlNode* c = r->children; c != nullptr; c = c->next)
            if (c->type != XML_TEXT_NODE) {
              error = "is not a PEF book (page " + std::to_string(book.pages.size() + 1) + ", row " +
                      std::to_string(page.rows.size() + 1) + " holds more than braille cells: " +
                      (c->type == XML_ENTITY_REF_NODE ? "an entity that is not read" : "markup") + ")";
              return false;
            }
          std::string held;
          const std::string_view text = qor::import::text_of(r, held);
          for (std::size_t i = 0, n = 0; i < text.size(); i += n) {
            const unsigned long c = code_point(text, i, n);
            if (c < 0x2800 || c > 0x28FF) {
              char what[96];
              std::snprintf(what, sizeof what, "page %zu, row %zu holds U+%04lX, which is no braille cell",
                            book.pages.size() + 1, page.rows.size() + 1, c);
              error = std::string("is not a PEF book (") + what + ")";
              return false;
            }
          }
          page.rows.emplace_back(text);
        }
        book.pages.push_back(std::move(page));
      }
    }
  }
  if (book.volumes == 0) {
    error = "is not a PEF book (its body has no volume)";
    return false;
  }
  return true;
}
