// EPUB: the ZIP's mimetype, META-INF/container.xml naming the package
// file, its title, and the XHTML documents of its spine in reading order.
#include <map>
#include <vector>

#include "importers.h"
#include "markup.h"
#include "zip_archive.h"

namespace qor::import {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An href of the package resolved against the package's folder, as an
// entry name: percent escapes decoded, "." and ".." folded, a fragment
// dropped. Nothing outside the archive can be named, as the name is only
// looked up in it.
std::string entry_name(const std::string& base, std::string href) {
  href = href.substr(0, href.find('#'));
  std::string decoded;
  for (std::size_t i = 0; i < href.size(); ++i) {
    if (href[i] == '%' && i + 2 < href.size() && hex(href[i + 1]) >= 0 && hex(href[i + 2]) >= 0) {
      decoded += static_cast<char>(hex(href[i + 1]) * 16 + hex(href[i + 2]));
      i += 2;
    } else {
      decoded += href[i];
    }
  }
  std::vector<std::string> parts;
  std::string all = decoded.empty() || decoded[0] != '/' ? base + decoded : decoded.substr(1);
  std::size_t pos = 0;
  while (pos <= all.size()) {
    std::size_t e = all.find('/', pos);
    if (e == std::string::npos) e = all.size();
    std::string p = all.substr(pos, e - pos);
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!p.empty() && p != ".") {
      parts.push_back(p);
    }
    pos = e + 1;
  }
  std::string name;
  for (const std::string& p : parts) name += (name.empty() ? "" : "/") + p;
  return name;
}

}  // namespace

bool import_epub(std::string_view data, Builder& out, std::string& error) {
  ZipArchive zip;
  if (!zip.open(data, error)) return false;
  std::string mime;
  if (!zip.has("mimetype")) {
    error = "is a ZIP archive but no EPUB (it holds no mimetype entry)";
    return false;
  }
  if (!zip.read("mimetype", mime, error)) return false;
  while (!mime.empty() && (mime.back() == '\n' || mime.back() == '\r' || mime.back() == ' ')) mime.pop_back();
  if (mime != "application/epub+zip") {
    error = "is a ZIP archive but no EPUB (its mimetype is not application/epub+zip)";
    return false;
  }
  std::string container;
  if (!zip.read("META-INF/container.xml", container, error)) return false;
  DocPtr c = read_xml(container, error);
  if (!c) {
    error = "has a META-INF/container.xml that " + error;
    return false;
  }
  const xmlNode* rootfile = first_element(xmlDocGetRootElement(c.get()), "rootfile");
  std::string opf_name = rootfile ? attribute(rootfile, "full-path") : "";
  if (opf_name.empty()) {
    error = "names no package file in META-INF/container.xml";
    return false;
  }
  std::string opf;
  if (!zip.read(opf_name, opf, error)) return false;
  DocPtr pkg = read_xml(opf, error);
  if (!pkg) {
    error = "has a package file " + opf_name + " that " + error;
    return false;
  }
  const std::string base = opf_name.find('/') == std::string::npos ? "" : opf_name.substr(0, opf_name.rfind('/') + 1);
  const xmlNode* root = xmlDocGetRootElement(pkg.get());
  if (const xmlNode* meta = first_element(root, "metadata")) {
    if (const xmlNode* t = first_element(meta, "title")) out.set_title(text_content(t));
    if (const xmlNode* a = first_element(meta, "creator")) out.set_author(text_content(a));
    if (const xmlNode* l = first_element(meta, "language")) out.set_language(text_content(l));
    for (const char* name : {"publisher", "date", "identifier"})
      if (const xmlNode* e = first_element(meta, name)) out.set_meta(name, text_content(e));
  }
  std::map<std::string, std::pair<std::string, std::string>> manifest;  // id -> href, type
  std::string nav;  // the id of the navigation document
  if (const xmlNode* m = first_element(root, "manifest")) {
    for (const xmlNode* i = m->children; i != nullptr; i = i->next)
      if (i->type == XML_ELEMENT_NODE && local_name(i) == "item") {
        manifest[attribute(i, "id")] = {attribute(i, "href"), attribute(i, "media-type")};
        const std::string props = attribute(i, "properties");
        for (std::size_t at = props.find("nav"); at != std::string::npos; at = props.find("nav", at + 1))
          if ((at == 0 || props[at - 1] == ' ') && (at + 3 == props.size() || props[at + 3] == ' '))
            nav = attribute(i, "id");
      }
  }
  const xmlNode* spine = first_element(root, "spine");
  if (spine == nullptr) {
    error = "has a package file " + opf_name + " without a spine";
    return false;
  }
  int read = 0;
  for (const xmlNode* i = spine->children; i != nullptr; i = i->next) {
    if (i->type != XML_ELEMENT_NODE || local_name(i) != "itemref") continue;
    // The book's own contents, when the braille contents replaces them.
    if (out.printed_contents_left_out() && !nav.empty() && attribute(i, "idref") == nav) continue;
    auto it = manifest.find(attribute(i, "idref"));
    if (it == manifest.end()) continue;
    const std::string& type = it->second.second;
    if (type != "application/xhtml+xml" && type != "text/html") continue;
    const std::string name = entry_name(base, it->second.first);
    std::string doc;
    // Of a document out of the reading order (notes, pop-ups) only its
    // notes are read, which the chapters refer to; nothing if it cannot be.
    if (attribute(i, "linear") == "no") {
      std::string why;
      if (!zip.read(name, doc, why)) continue;
      out.at_file(0);
      import_xhtml_notes(doc, out);
      continue;
    }
    if (!zip.read(name, doc, error)) return false;
    out.at_file(static_cast<std::uint32_t>(read) + 1);
    if (!import_xhtml(doc, out, error)) {
      error = "has a document " + name + " that " + error;
      return false;
    }
    ++read;
  }
  if (read == 0) {
    error = "has no XHTML document in its spine";
    return false;
  }
  return true;
}

}  // namespace qor::import
