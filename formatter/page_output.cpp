#include "page_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console.h"
#include "shared.h"
#include "terminal.h"

txtline* QO_storeline(txtline* line, const txtline* linep, std::uint16_t* linecount,
                      std::uint16_t* storecount) {
  if (*storecount >= QO_STORESIZE) {
    QO_docerror(qor::Code::format_line_store, "QO_storeline", "Line store overflow .. Page too big");
    return nullptr;
  }
  line[*storecount] = *linep;
  ++*storecount;
  // The lines of an open block stay held back until the block ends.
  if (!(linep->attribs & BLOCK_BIT)) *linecount = *storecount;
  return &line[*storecount];
}

// The page's lines go out in chunks of this size, each in one write.
constexpr std::size_t kPageChunk = QO_STORESIZE * (QO_LINESIZE + 1) + 1;

int writepg(const txtline* line, const char* header, std::uint16_t linecount,
            std::uint16_t pagecount, std::int16_t no_pg_breaks, std::FILE* dest) {
  if (header != nullptr) {
    if (std::fputs(header, dest) == EOF || std::fputc('\n', dest) == EOF) {
      QO_error(qor::Code::format_write_header, "writepg",
               "Error writing page header to formatted file: page %d", pagecount);
      return 1;
    }
  }
  char chunk[kPageChunk];
  std::size_t used = 0;
  auto put = [&](const char* s, std::size_t n) {
    if (used + n > sizeof chunk) {
      if (std::fwrite(chunk, 1, used, dest) != used) return false;
      used = 0;
    }
    std::memcpy(chunk + used, s, n);
    used += n;
    return true;
  };
  bool ok = true;
  for (std::uint16_t i = 0; i < linecount && ok; ++i) {
    const std::size_t n = strnlen(line[i].text, QO_LINESIZE);
    ok = put(line[i].text, n) && put("\n", 1);
  }
  if (ok && no_pg_breaks == 0) ok = put("\f", 1);
  if (ok && used > 0) ok = std::fwrite(chunk, 1, used, dest) == used;
  if (!ok || std::fflush(dest) == EOF) {
    QO_error(qor::Code::format_write_page, "writepg", "Error writing to formatted file: page %d", pagecount);
    return 1;
  }
  return 0;
}

int QO_mkpage(txtline* line, char* header, const char* printpagestr, std::int16_t paginat_ind,
              std::int16_t header_ind, std::int16_t no_pg_breaks, std::uint16_t* pagecount,
              std::uint16_t* linecount, std::uint16_t* storecount, std::uint16_t linelength,
              std::FILE* dest) {
  header_put_numbers(line, header, printpagestr, paginat_ind, header_ind, no_pg_breaks, *pagecount, *linecount,
                     linelength);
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
