#include "parameter_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "book.h"
#include "bounded.h"
#include "chars.h"
#include "console.h"
#include "diagnostics.h"
#include "files.h"
#include "page_assembly.h"
#include "page_state.h"

namespace {

void set_entry(XrefEntry& e, const char* key, void* loc, char type, std::uint16_t size) {
  copy_bounded(e.pardesc, key);
  e.parloc = loc;
  e.partype = type;
  e.parsize = size;
}

// A key that takes one of a few names, which a message lists.
void set_choice(XrefEntry& e, const char* key, void* loc, char type, std::uint16_t size,
                const char* names) {
  set_entry(e, key, loc, type, size);
  e.range = names;
}

void set_yes_no(XrefEntry& e, const char* key, std::int16_t* loc) {
  set_choice(e, key, loc, 'B', 0, "Yes or No");
}

void set_int(XrefEntry& e, const char* key, void* loc, std::int32_t least, std::int32_t most,
             const char* range) {
  set_entry(e, key, loc, 'I', 0);
  e.least = least;
  e.most = most;
  e.range = range;
}

void clear_entries(XrefEntry* Xref, int count) {
  for (int i = 0; i < count; ++i) Xref[i] = XrefEntry{};
}

// The ranges the formatter can lay out (page_assembly.h, page_state.h).
constexpr const char* kWidthRange = "1 to 47";
constexpr const char* kLengthRange = "0, or 2 to 32; 3 to 33 with header type 3";
constexpr const char* kVolumeRange = "0 for one volume, or 3 to 32767; 4 to 32767 with Brl_Interpoint";
static_assert(QO_MAXPAGEWIDTH == 47 && QO_STORESIZE == 32, "the range texts name these limits");
static_assert(book_least_volume_pages(false) == 3 && book_least_volume_pages(true) == 4,
              "the volume range names the least a volume holds");

// Reports a value that a key does not take, with what it takes. Returns
// false.
bool refuse(const XrefEntry& e, const char* text, const char* why, const char* accepted) {
  format_bounded(errmsg, sizeof errmsg, "%s: %.20s %s (%s)", e.pardesc, text, why, accepted);
  qor::report(qor::Code::settings_bad_value, errmsg, "DecodeParameterFile");
  return false;
}

// The names Brl_Braille_Code takes.
constexpr const char* kBrailleCodes[] = {"SEB", "UEB"};
// The names Brl_Note_Placement takes, in the order of their values.
constexpr const char* kNotePlacements[] = {"Paragraph", "Chapter", "End"};

// An integer setting: a sign and digits, nothing else. Returns false when
// the text is no number; a value far past every range is held at a bound.
bool read_number(const char* text, long& value) {
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!qor::is_digit(*p)) return false;
  value = 0;
  for (; qor::is_digit(*p); ++p) value = std::min(value * 10 + (*p - '0'), 1000000000L);
  if (*p != '\0') return false;
  if (negative) value = -value;
  return true;
}

// Sets the integer field of e from text, or reports why not. 0 keeps the
// field as it was.
bool set_integer(const XrefEntry& e, const char* text) {
  long value = 0;
  const char* why = nullptr;
  if (!read_number(text, value))
    why = "is not a number";
  else if (value != 0 && (value < e.least || value > e.most))
    why = "is out of range";
  if (why != nullptr) return refuse(e, text, why, e.range);
  if (value == 0) return true;
  // Every accepted value is positive and fits its 16-bit field, signed or
  // not, with the same bits.
  const std::uint16_t bits = static_cast<std::uint16_t>(value);
  std::memcpy(e.parloc, &bits, sizeof bits);
  return true;
}

// The value up to its line feed.
void cut_at_line_feed(char* Entry) {
  if (char* lf = std::strchr(Entry, '\n')) *lf = '\0';
}

// The value's first word: what follows a blank is a comment, as after a
// number.
void cut_at_space(char* Entry) {
  char* end = Entry;
  while (*end != '\0' && !qor::is_space(*end)) ++end;
  *end = '\0';
}

// A string into its field, or a report that it does not fit: a cut name
// would be the name of some other file.
bool set_string(const XrefEntry& e, char* text) {
  if (std::strlen(text) >= e.parsize) {
    char most[32];
    format_bounded(most, sizeof most, "at most %d characters", e.parsize - 1);
    return refuse(e, text, "is too long", most);
  }
  if (e.partype == 'F')
    FileNameParam(text, static_cast<char*>(e.parloc), e.parsize);
  else
    StrParam(text, static_cast<char*>(e.parloc), e.parsize);
  return true;
}

// One of the names a key takes, in any case; the field gets the name as
// the table writes it.
bool set_chosen(const XrefEntry& e, const char* text) {
  if (e.partype == 'B' && BooleanParam(text, static_cast<std::int16_t*>(e.parloc))) return true;
  if (e.partype == 'W' && YesNoImportedParam(text, static_cast<std::int16_t*>(e.parloc))) return true;
  if (e.partype == 'C') {
    for (const char* name : kBrailleCodes)
      if (qor::equal_nocase(text, name)) {
        copy_bounded(static_cast<char*>(e.parloc), e.parsize, name);
        return true;
      }
  }
  if (e.partype == 'N') {
    for (std::int16_t i = 0; i < 3; ++i)
      if (qor::equal_nocase(text, kNotePlacements[i])) {
        *static_cast<std::int16_t*>(e.parloc) = i;
        return true;
      }
  }
  return refuse(e, text, "is not a choice", e.range);
}

}  // namespace

int Form_Config_DecodeTable(SystemParams* SP, XrefEntry* Xref) {
  clear_entries(Xref, kConfigKeys);
  int i = 0;
  set_entry(Xref[i++], "Source_Dir", SP->Source.Dir, 'S', sizeof SP->Source.Dir);
  set_entry(Xref[i++], "Source_Ext", SP->Source.Ext, 'S', sizeof SP->Source.Ext);
  for (const char* key : {"Network", "Confirm", "Pause", "Emboss_Output_File", "Emboss_Port",
                          "PScript_Output_File", "PScript_Port"})
    set_entry(Xref[i++], key, nullptr, '0', 0);
  return 1;
}

int Form_Brl_DecodeTable(BrlParams* BP, XrefEntry* Xref) {
  clear_entries(Xref, kBrlKeys);
  int i = 0;
  set_entry(Xref[i++], "Brl_Trans_Dir", BP->Trans.Dir, 'S', sizeof BP->Trans.Dir);
  set_entry(Xref[i++], "Brl_Trans_Ext", BP->Trans.Ext, 'S', sizeof BP->Trans.Ext);
  set_entry(Xref[i++], "Brl_Emb_Form_Dir", BP->EmbForm.Dir, 'S', sizeof BP->EmbForm.Dir);
  set_entry(Xref[i++], "Brl_Emb_Form_Ext", BP->EmbForm.Ext, 'S', sizeof BP->EmbForm.Ext);
  set_int(Xref[i++], "Brl_Emb_Page_Width", &BP->EmbPage.Width, 1, QO_MAXPAGEWIDTH, kWidthRange);
  set_int(Xref[i++], "Brl_Emb_Page_Length", &BP->EmbPage.Length, 2, QO_STORESIZE + 1,
          kLengthRange);
  set_int(Xref[i++], "Brl_Emb_First_Page_No", &BP->EmbPage.FirstPage, 1, 65535, "1 to 65535");
  set_int(Xref[i++], "Brl_Header_Type", &BP->HeaderType, 1, 3, "1, 2 or 3");
  set_yes_no(Xref[i++], "Brl_Anticipatory_Headings", &BP->HeaderReflect);
  set_int(Xref[i++], "Brl_Trans_Grade", &BP->TransGrade, 1, 2, "1 or 2");
  set_entry(Xref[i++], "Brl_Trans_Table", BP->TransTable, 'P', sizeof BP->TransTable);
  set_entry(Xref[i++], "Brl_Acronym_Table", BP->AcronymTable, 'P', sizeof BP->AcronymTable);
  for (const char* key : {"Brl_Line_Numbers", "Brl_Emb_Start_Banner", "Brl_Emb_End_Banner",
                          "Brl_Emb_Start_Sequence", "Brl_Emb_End_Sequence"})
    set_entry(Xref[i++], key, nullptr, '0', 0);
  set_entry(Xref[i++], "Brl_Emb_Format_Codes", BP->EmbFormatCode, 'P', sizeof BP->EmbFormatCode);
  set_entry(Xref[i++], "Brl_Emb_CWT", nullptr, '0', 0);
  set_yes_no(Xref[i++], "Brl_Keep_Line_Ends", &BP->KeepLineEnds);
  set_yes_no(Xref[i++], "Brl_Pef_File", &BP->PefFile);
  set_choice(Xref[i++], "Brl_Print_Page_Indicators", &BP->PrintPageInd, 'W', 0, "Yes, No or Imported");
  set_choice(Xref[i++], "Brl_Braille_Code", BP->BrailleCode, 'C', sizeof BP->BrailleCode, "SEB or UEB");
  set_yes_no(Xref[i++], "Brl_Header_Print_Page_At_Top", &BP->HeaderPpTop);
  set_int(Xref[i++], "Brl_Volume_Pages", &BP->VolumePages, 1, 32767, kVolumeRange);
  set_yes_no(Xref[i++], "Brl_Running_Page_Numbers", &BP->RunningNumbers);
  set_yes_no(Xref[i++], "Brl_Contents_Page", &BP->ContentsPage);
  set_yes_no(Xref[i++], "Brl_Interpoint", &BP->Interpoint);
  set_yes_no(Xref[i++], "Brl_Print_Page_North_American", &BP->PrintPageNorthAmerican);
  set_entry(Xref[i++], "Brl_Producer", BP->Producer, 'S', sizeof BP->Producer);
  set_yes_no(Xref[i++], "Brl_Leave_Out_Printed_Contents", &BP->LeaveOutPrintedContents);
  set_choice(Xref[i++], "Brl_Note_Placement", &BP->NotePlacement, 'N', 0, "Paragraph, Chapter or End");
  return 1;
}

char* strnxtelmnt(char* Line) {
  char* p = Line;
  while (*p != '\0' && *p != '\n' && qor::is_space(*p)) ++p;
  if (*p == '\0' || *p == '\n') return nullptr;
  return p;
}

void StrParam(char* Entry, char* point, std::uint16_t amount) {
  copy_bounded(point, amount, Entry);
}

void SystemFileNameParam(char* Entry, char* point, std::uint16_t amount) {
  copy_bounded(point, amount, Entry);
}

void FileNameParam(char* Entry, char* point, std::uint16_t amount) {
  StrParam(Entry, point, amount);
  LocateFile(point, amount);
}

bool BooleanParam(const char* Entry, std::int16_t* point) {
  if (qor::equal_nocase(Entry, "YES"))
    *point = 1;
  else if (qor::equal_nocase(Entry, "NO"))
    *point = 0;
  else
    return false;
  return true;
}

bool YesNoImportedParam(const char* Entry, std::int16_t* point) {
  if (!qor::equal_nocase(Entry, "IMPORTED")) return BooleanParam(Entry, point);
  *point = PRINTPAGE_IMPORTED;
  return true;
}

int DecodeLine(char* Line, XrefEntry* Table, int Maxcount) {
  char* p = strnxtelmnt(Line);
  if (p == nullptr) return 1;
  for (int i = 0; i < Maxcount; ++i) {
    XrefEntry& e = Table[i];
    std::size_t len = strnlen(e.pardesc, sizeof e.pardesc);
    if (len == 0 || qor::compare_nocase(p, e.pardesc, len) != 0) continue;
    char* value = strnxtelmnt(p + len);
    if (value == nullptr) return 1;  // a key without a value changes nothing
    switch (e.partype) {
      case 'S':
      case 'P':
      case 'F':
        cut_at_line_feed(value);
        if (!set_string(e, value)) return -1;
        break;
      case 'I':
        cut_at_space(value);
        if (!set_integer(e, value)) return -1;
        break;
      case 'B':
      case 'W':
      case 'C':
      case 'N':
        cut_at_space(value);
        if (!set_chosen(e, value)) return -1;
        break;
      default:
        break;
    }
    return 1;
  }
  return 0;
}

int DecodeParameterStream(std::FILE* stream, XrefEntry* Xref, int MaxEntry) {
  // Whole lines are read up to PARAM_LINE_MAX bytes, so that the tail of an
  // overlong line is never taken for a line of its own; the fields cut what
  // does not fit. A longer line is reported and passed over, never held.
  std::string line;
  int ok = 1;
  long lineno = 0;
  // Every bad value is reported before the run stops.
  for (;;) {
    line.clear();
    bool too_long = false;
    int c;
    while ((c = std::getc(stream)) != EOF) {
      if (line.size() < PARAM_LINE_MAX)
        line.push_back(static_cast<char>(c));
      else if (c != '\n')
        too_long = true;
      if (c == '\n') break;
    }
    if (line.empty() && !too_long) break;
    ++lineno;
    if (too_long) {
      format_bounded(errmsg, sizeof errmsg, " Parameter line %ld too long (more than %d characters)",
                     lineno, static_cast<int>(PARAM_LINE_MAX));
      qor::report(qor::Code::settings_line_too_long, errmsg, "DecodeParameterFile",
                  {"", static_cast<unsigned long>(lineno), 0});
      continue;
    }
    const int decoded = DecodeLine(line.data(), Xref, MaxEntry);
    if (decoded == 0) {
      format_bounded(errmsg, sizeof errmsg, " Invalid parameter line:\n %s", line.c_str());
      qor::report(qor::Code::settings_invalid_line, errmsg, "DecodeParameterFile",
                  {"", static_cast<unsigned long>(lineno), 0});
    } else if (decoded < 0) {
      ok = -1;
    }
  }
  if (std::ferror(stream)) ok = 0;
  return ok;
}

int DecodeParameterFile(char* FName, XrefEntry* Xref, int MaxEntry) {
  if (LocateFile(FName) == 0) return 0;
  std::FILE* f = QOR_fopen(FName, "r");
  if (f == nullptr) return 0;
  int ok = DecodeParameterStream(f, Xref, MaxEntry);
  if (ok == 0) {
    format_bounded(errmsg, sizeof errmsg, "Error while reading file: %s", FName);
    qor::report(qor::Code::settings_cannot_read, errmsg, "DecodeParameterFile", {FName, 0, 0});
    errno = 0;
  }
  QOR_fclose(f);
  return ok == 1 ? 1 : 0;
}

int CheckPageLength(const BrlParams* BP) {
  const int header_line = BP->HeaderType == HDR_INPAGE ? 1 : 0;
  const int length = BP->EmbPage.Length;
  const int most = static_cast<int>(QO_STORESIZE) + header_line;
  if (length == 0 || (length >= 2 + header_line && length <= most)) return 1;
  format_bounded(errmsg, sizeof errmsg, "Brl_Emb_Page_Length: %d is out of range (%s)", length,
                 kLengthRange);
  qor::report(qor::Code::settings_page_length, errmsg, "DecodeParameterFile");
  return 0;
}

int CheckVolumePages(const BrlParams* BP) {
  const int pages = BP->VolumePages;
  if (pages == 0 || pages >= book_least_volume_pages(BP->Interpoint != 0)) return 1;
  format_bounded(errmsg, sizeof errmsg, "Brl_Volume_Pages: %d is out of range (%s)", pages, kVolumeRange);
  qor::report(qor::Code::settings_volume_pages, errmsg, "DecodeParameterFile");
  return 0;
}
