// ODBC connection strings: attributes as KEY=VALUE separated by ";", a value
// in braces taking any character, with "}" written twice inside them.
#pragma once

#include <string>
#include <string_view>

namespace easyodbc {

// `connectionString` with UID and PWD added for `user` and `password`: the
// password always braced, the user name when it holds ";", "{", "}" or an
// outer space; as it is when the user name is empty.
std::string WithCredentials(std::string_view connectionString, std::string_view user,
                            std::string_view password);

// `connectionString` fit for a message: the value of every PWD or PASSWORD
// attribute, whatever its case, is left out ("PWD=***").
std::string WithoutPasswords(std::string_view connectionString);

} // namespace easyodbc
