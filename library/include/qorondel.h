/* libqorondel's C interface, for C programs and for other languages'
 * bindings: opaque handles, plain C types, UTF-8 strings.
 *
 *   qor_table* t = qor_table_open("ueb", NULL, NULL);
 *   qor_translator* tr = qor_translator_new(t);
 *   char* braille = NULL;
 *   if (qor_translate(tr, "The cat sat.", 12, 2, QOR_BRAILLE_ASCII, &braille, NULL, NULL) == 0)
 *     puts(braille);
 *   qor_free(braille);
 *   qor_translator_free(tr);
 *   qor_table_free(t);
 *
 * Nothing here prints or ends the process: every problem is a record in the
 * qor_diagnostics sink given to the call (or dropped when it is NULL). A
 * table may be shared by many translators; separate translators may be used
 * from separate threads at once, each by one thread at a time. The C++
 * interface is <qorondel/qorondel.h>. */
#ifndef QORONDEL_H
#define QORONDEL_H

#include <stddef.h>

#if defined(__GNUC__)
#define QOR_API __attribute__((visibility("default")))
#else
#define QOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qor_diagnostics qor_diagnostics;
typedef struct qor_table qor_table;
typedef struct qor_translator qor_translator;

enum { QOR_SEVERITY_WARNING = 1, QOR_SEVERITY_ERROR = 2 };
enum { QOR_BRAILLE_ASCII = 0, QOR_BRAILLE_UNICODE = 1 };

/* One record of a sink. The strings belong to the sink and last until it is
 * cleared or freed. code is stable (the list in <qorondel/qorondel.h>);
 * source and line say where (empty and 0 when nothing applies). */
typedef struct qor_diagnostic {
  int severity;
  const char* code;
  const char* message;
  const char* function;
  const char* source;
  unsigned long line;
  unsigned long column;
} qor_diagnostic;

/* "MAJOR.MINOR.PATCH" */
QOR_API const char* qor_version(void);

QOR_API qor_diagnostics* qor_diagnostics_new(void);
QOR_API void qor_diagnostics_free(qor_diagnostics* d);
QOR_API size_t qor_diagnostics_count(const qor_diagnostics* d);
/* Copies record i into *out. Returns 0, or -1 when there is no record i. */
QOR_API int qor_diagnostics_get(const qor_diagnostics* d, size_t i, qor_diagnostic* out);
QOR_API void qor_diagnostics_clear(qor_diagnostics* d);

/* Opens a table: a shipped code ("ueb", "british"), or the path of a
 * compiled (.TAB) or text table. data_dir names the folder of the shipped
 * data; NULL or "" looks beside the library. Returns NULL after reporting. */
QOR_API qor_table* qor_table_open(const char* name, const char* data_dir, qor_diagnostics* diag);
QOR_API void qor_table_free(qor_table* t);

/* A translator with table t, which may be freed before it. NULL when t is. */
QOR_API qor_translator* qor_translator_new(const qor_table* t);
QOR_API void qor_translator_free(qor_translator* tr);

/* Translates len bytes of text with grade 1 or 2 into braille ASCII or
 * Unicode braille (form), one line of braille for each line of text. On
 * 0 or 1, *braille is a NUL-terminated string to release with qor_free and
 * *braille_len (when not NULL) its length. Returns 0 when every line
 * translated, 1 when some line stopped (reported; its braille is cut short,
 * the others are whole), -1 when nothing was translated (reported; *braille
 * is NULL). */
QOR_API int qor_translate(qor_translator* tr, const char* text, size_t len, int grade, int form,
                          char** braille, size_t* braille_len, qor_diagnostics* diag);

/* Translates len bytes of braille (braille ASCII in either case, or Unicode
 * braille) back into print (UTF-8) with grade 1 or 2, one line of print for
 * each line of braille, as qortrans -b does. Cells with no reading are kept
 * as Unicode braille between U+27E6 and U+27E7, with one warning
 * (back.unread-cells) for each line that has them. On 0 or 1, *print is a
 * NUL-terminated string to release with qor_free and *print_len (when not
 * NULL) its length. Returns 0 when every cell was read, 1 when some were
 * kept as braille, -1 when nothing was translated (reported; *print is
 * NULL). */
QOR_API int qor_back_translate(qor_translator* tr, const char* braille, size_t len, int grade, char** print,
                               size_t* print_len, qor_diagnostics* diag);

/* Converts the document at path as QORONDEL does (qorondel::convert in
 * <qorondel/qorondel.h>: the whole run in-process, under the library's
 * lock, in a private temporary folder): code "ueb" or "british" gives the
 * base settings, then the n settings keys[i] values[i] over them (the keys
 * of QORONDEL's braille settings file). On 0, *emb holds the embosser
 * file's bytes (NUL-terminated, *emb_len long) and, when pef is not NULL,
 * *pef the PEF book's; release both with qor_free. Returns -1 after
 * reporting (the pointers NULL). */
QOR_API int qor_convert(const char* path, const char* code, const char* const* keys,
                        const char* const* values, size_t n, char** emb, size_t* emb_len, char** pef,
                        size_t* pef_len, qor_diagnostics* diag);

QOR_API void qor_free(void* p);

#ifdef __cplusplus
}
#endif

#endif
