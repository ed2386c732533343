// The configuration records that live for the whole run of QORONDEL: filled
// from the defaults, the two parameter files and the command line, read by
// the phases.
#pragma once

#include <cstdint>

#include "shared.h"

struct Page {
  std::uint16_t Width;      // characters per line
  std::uint16_t Length;     // lines per page, 0 for no page breaks
  std::uint16_t FirstPage;  // number of the first braille page
};

struct SystemParams {
  char ParamName[81];  // the system configuration file
  FileInfo Source;     // the source document
};

struct BrlParams {
  char ParamName[81];  // the braille configuration file
  std::int16_t TransInit;
  FileInfo Trans;    // the translated braille file
  FileInfo EmbForm;  // the embosser-formatted file
  std::int16_t HeaderType;
  std::int16_t HeaderReflect;
  std::int16_t TransGrade;
  char TransTable[81];
  char AcronymTable[81];
  Page EmbPage;
  char EmbFormatCode[81];
  char EmbReport[81];
  std::int16_t KeepLineEnds;  // a plain text's line ends kept as new lines
  std::int16_t PefFile;  // also write the embosser file as a PEF book beside it
  std::int16_t PrintPageInd;     // print page indicators where the print pages turn (or PRINTPAGE_IMPORTED)
  char BrailleCode[8];           // "UEB": the indicators in UEB's form
  std::int16_t HeaderPpTop;      // the header shows the print page at the page's top
  std::int16_t VolumePages;      // most braille pages in a volume; 0 one volume
  std::int16_t RunningNumbers;   // braille page numbers run on through the volumes
  std::int16_t ContentsPage;     // a contents list at the front of the first volume
  std::int16_t Interpoint;       // both sides of the paper
  std::int16_t PrintPageNorthAmerican;  // UEB's print page indicators in the North American form
  char Producer[81];             // who produced the braille, for the title pages
  std::int16_t LeaveOutPrintedContents;  // the document's own contents left out where the book has its own
  std::int16_t NotePlacement;    // an imported document's notes: NOTES_AFTER_PARAGRAPH, _CHAPTER or _END
};

// Brl_Note_Placement, in the order of qor::document::NotePlacement.
constexpr std::int16_t NOTES_AFTER_PARAGRAPH = 0;
constexpr std::int16_t NOTES_CHAPTER = 1;
constexpr std::int16_t NOTES_END = 2;

// Brl_Print_Page_Indicators Imported: indicators only for a document that an
// importer brought into coded text, whose page turns are the print's own.
constexpr std::int16_t PRINTPAGE_IMPORTED = 2;

struct AutoFlags {
  std::int16_t Required;
  std::int16_t Brl;
  std::int16_t BrlTrans;
  std::int16_t BrlEmbForm;
  std::int16_t ScreenOn;
};

extern SystemParams SysParam;
extern BrlParams BrlParam;
extern AutoFlags Auto;
