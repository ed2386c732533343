/* A sentence into UEB through the installed libqorondel. */
#include <qorondel.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  const char* s = "The BBC said: 7a costs \xC2\xA3" "5.";
  qor_table* t = qor_table_open("ueb", NULL, NULL);
  qor_translator* tr = qor_translator_new(t);
  char* b = NULL;
  if (tr == NULL || qor_translate(tr, s, strlen(s), 2, QOR_BRAILLE_ASCII, &b, NULL, NULL) != 0) return 1;
  puts(b);
  qor_free(b);
  qor_translator_free(tr);
  qor_table_free(t);
  return 0;
}
