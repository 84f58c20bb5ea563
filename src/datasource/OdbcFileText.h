// The text of an ODBC file, read as the installer reads it: a line that
// begins with "[" starts a section, named by what stands before the first
// "]" (without the blanks around it, in any letter case), and every line up
// to the next such line belongs to it.
#pragma once

#include <string>
#include <vector>

namespace datasource {

// `before` with every section named `name` taken out and the sections of that
// name in `after` put where the first of them stood, or at the end when it
// had none. Every other line of `before` stays as it was, byte for byte,
// comments and spacing included (the installer keeps neither when it writes),
// and so do the comment and blank lines that end a section taken out, since
// they may belong to the section that follows.
std::string WithSectionsOf(const std::string& before, const std::string& after,
                           const std::string& name);

} // namespace datasource
