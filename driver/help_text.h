// The help of --help and -h: English, LF-ended lines, as Shift-JIS bytes
// (the completion mark is Japanese) that the run converts to the locale's
// character set. One constant, so that a new command or option is one more
// line.
#pragma once

#include <string_view>

namespace telvorin {

// Holds the whole help as one constant for the code that shows it. The adjacent literals join into
// a single text with nothing put between them, so each piece carries its own line feed and leading
// blanks, and a piece without "\n" would run into the next line. The length is found by looking
// for the ending zero, so a zero byte inside the text would cut the help off there. The four bytes
// given as \x escapes are two double-byte characters. A hex escape takes in every hex digit that
// follows it, so the blank after \xB9 is needed: a letter such as "d" there would become part of
// the escape.
inline constexpr std::string_view kHelpText =
    "Usage: telvorin [--utf-8] [all | PREFIX[,PREFIX]... | update]\n"
    "  or:  telvorin OPTION\n"
    "Keep a store of Japanese postal codes in the current directory: export its\n"
    "entries to text files to edit, and pack the edited files back into the store.\n"
    "\n"
    "With nothing on the command line, telvorin asks on the screen, in Japanese:\n"
    "which prefixes to export (a list such as 001,325,565; Enter alone exports\n"
    "everything; Esc ends), or, when text files are present, whether to update the\n"
    "store from them (Enter), to export instead (Space) or to end (Esc). The screen\n"
    // 完了
    "shows \x8A\xAE\x97\xB9 (done) when a job has ended.\n"
    "\n"
    "Commands:\n"
    "  all                 export every entry into TELVORIN.TXT\n"
    "  565                 export the entries of prefix 565 into TELVORIN.565\n"
    "  123,252,464         export each prefix into its own text file\n"
    "  update              pack the text files present into a new store, and\n"
    "                        remove them\n"
    "  '?'                 the original usage text, in Japanese (quote the ?)\n"
    "\n"
    "Options:\n"
    "      --utf-8         as the first argument: write the exports of the run in\n"
    "                        UTF-8 with LF line ends, for editors that work in it\n"
    "  -h, --help          show this help and end\n"
    "      --version       show the version and end\n"
    "      --find KEY...   the entries of a code (565-0871, 5650871), the start of\n"
    "                        one (565) or address text, as text lines\n"
    "      --diff [FILE]   what the update would change now, or what sets the\n"
    "                        block file FILE (TELVORIN.OLD) apart from the store\n"
    "      --check         what is wrong with the store and the directory\n"
    "  The three change no file and draw no screen; their lines go to standard\n"
    "  output in the locale's character set.\n"
    "\n"
    "Files, in the current directory:\n"
    "  TELVORIN.DAT        the store: 4096-byte blocks of entries\n"
    "  TELVORIN.CTR        its index; rebuilt from the blocks when missing\n"
    "  TELVORIN.TXT        every entry as a text line: 565-0871,text\n"
    "  TELVORIN.001 to .999  the entries of one prefix each\n"
    "  TELVORIN.OLD        the backup: the store that the last update replaced\n"
    "  TELVORIN.565.kept   an edited text file that an export replaced\n"
    "\n"
    "Editing: the text files are Shift-JIS (code page 932) with CR LF line ends.\n"
    "For an editor that works in UTF-8: telvorin --utf-8 565, edit TELVORIN.565,\n"
    "telvorin update. To read a Shift-JIS file as it is:\n"
    "  iconv -f CP932 -t UTF-8 TELVORIN.565 | less\n"
    "The update reads a file saved in UTF-8 as well as one in Shift-JIS. A line\n"
    "that would damage the store refuses the whole update, which then changes\n"
    "nothing. To go back to the store before the last update, rename TELVORIN.OLD\n"
    "to TELVORIN.DAT and remove TELVORIN.CTR. The screen is drawn in the locale's\n"
    "character set (LC_ALL, LC_CTYPE, LANG): UTF-8, EUC-JP or Shift-JIS.\n"
    "\n"
    "Failures: standard error gets one line that says what happened and what to do.\n"
    "Exit status:\n"
    "  0       a job completed; Esc at a prompt; this help\n"
    "  1       no TELVORIN.DAT here, an update or a --utf-8 export refused (nothing\n"
    "            was changed); --find found nothing, --diff found changes, --check\n"
    "            findings\n"
    "  2       --find, --diff or --check could not do what was asked\n"
    "  3       a prompt was due on a terminal too small for it (under 40 by 8)\n"
    "  5 to 76 a run-time error, by its number (Error NN occurred ...)\n"
    "  255     an internal error\n"
    "  128+N   ended by signal N; what the run was writing is removed\n"
    "\n"
    "Full documentation: man telvorin; in the source tree: man -l doc/telvorin.1\n";

}  // namespace telvorin
