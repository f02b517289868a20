#pragma once
// Shell completions made from the command tables: commands, options, the words an option
// takes (--lines endpoints|polar, -f bmp ...), and files by kind (*.wtp for templates).

#include <QString>

// One script for bash (bash-completion loads it by each program's name).
QString BashCompletion();
// One script for zsh (_lintrope, in a folder of $fpath).
QString ZshCompletion();
