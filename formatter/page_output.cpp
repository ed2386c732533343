#include "page_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console.h"
#include "page_numbers.h"
#include "shared.h"
#include "terminal.h"

namespace {

const char* page_number(std::uint16_t pagecount, std::int16_t paginat_ind) {
  return paginat_ind == 1 ? IToBRom(pagecount) : IToBrl(pagecount);
}

}  // namespace

txtline* QO_storeline(txtline* line, const txtline* linep, std::uint16_t* linecount,
                      std::uint16_t* storecount, std::uint32_t* abslinecount) {
  if (*storecount >= QO_STORESIZE) {
    QO_docerror("QO_storeline", "Line store overflow .. Page too big");
    return nullptr;
  }
  line[*storecount] = *linep;
  ++*storecount;
  ++*abslinecount;
  // The lines of an open block stay held back until the block ends.
  if (!(linep->attribs & BLOCK_BIT)) *linecount = *storecount;
  return &line[*storecount];
}

int mk_pagehdr(char* header, const char* printpagestr, std::uint16_t pagecount,
               std::int16_t paginat_ind) {
  const std::size_t width = std::strlen(header);
  // Clear the print page string and the page number an earlier page left.
  for (std::size_t i = 0; i < width && header[i] != ' '; ++i) header[i] = ' ';
  for (std::size_t i = width; i > 0 && header[i - 1] != ' '; --i) header[i - 1] = ' ';

  std::size_t s = std::strspn(header, " ");
  if (s > 0) {
    std::size_t n = std::min(std::strlen(printpagestr), s - 1);
    std::memcpy(header, printpagestr, n);
  }
  std::size_t t = 0;
  while (t < width && header[width - 1 - t] == ' ') ++t;

  const char* num = page_number(pagecount, paginat_ind);
  if (num == nullptr) return 0;
  std::size_t n = std::min(std::strlen(num), width);
  // One blank at least between the header text and the number.
  if (n + 1 > t && width > n) header[width - n - 1] = ' ';
  std::memcpy(header + width - n, num, n);
  return 0;
}

int writepg(const txtline* line, const char* header, std::uint16_t linecount,
            std::uint16_t pagecount, std::int16_t no_pg_breaks, std::FILE* dest) {
  if (header != nullptr) {
    if (std::fputs(header, dest) == EOF || std::fputc('\n', dest) == EOF) {
      QO_error("writepg", "Error writing page header to formatted file: page %d", pagecount);
      return 1;
    }
  }
  for (std::uint16_t i = 0; i < linecount; ++i) {
    if ((line[i].text[0] != '\0' && std::fputs(line[i].text, dest) == EOF) ||
        std::fputc('\n', dest) == EOF) {
      QO_error("writepg", "Error writing to formatted file: page %d", pagecount);
      return 1;
    }
  }
  if (no_pg_breaks == 0 && std::fputc('\f', dest) == EOF) {
    QO_error("writepg", "Error writing to formatted file: page %d", pagecount);
    return 1;
  }
  if (std::fflush(dest) == EOF) {
    QO_error("writepg", "Error writing to formatted file: page %d", pagecount);
    return 1;
  }
  return 0;
}

int QO_mkpage(txtline* line, char* header, const char* printpagestr, std::int16_t paginat_ind,
              std::int16_t header_ind, std::int16_t no_pg_breaks, std::uint16_t* pagecount,
              std::uint16_t* linecount, std::uint16_t* storecount, std::uint16_t linelength,
              std::FILE* dest) {
  if (header_ind != HDR_NONE && header_ind != HDR_NUMLINE && header != nullptr) {
    mk_pagehdr(header, printpagestr, *pagecount, paginat_ind);
  } else if (header_ind == HDR_NUMLINE && no_pg_breaks == 0 && *linecount > 0) {
    // An empty page has no first line to number; line 0 of the store may
    // then be a held-back line of the next page.
    if (addnumtoline(line[0].text, linelength, *pagecount, paginat_ind) != 0) return 1;
  }
  if (writepg(line, header, *linecount, *pagecount, no_pg_breaks, dest) != 0) return 1;

  const std::uint16_t held = static_cast<std::uint16_t>(*storecount - *linecount);
  std::memmove(line, line + *linecount, held * sizeof(txtline));
  *storecount = held;
  *linecount = 0;
  if (no_pg_breaks == 0) ++*pagecount;

  qor::poll_escape_key();
  if (abrt == 1 && Confirm("Abort Formatting !", 12, 25) == 1) {
    abrt = 0;
    return 1;
  }
  abrt = 0;
  return 0;
}
