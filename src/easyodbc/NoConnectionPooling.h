// Connection pooling switched off for the whole process, so that every
// connection the program opens is a new session of the database, whatever the
// machine's ODBC configuration says.
#pragma once

#include <filesystem>
#include <string>

namespace easyodbc {

class NoConnectionPooling {
public:
    // Must run before the process's first ODBC environment exists: the
    // driver manager reads the setting as each environment is made.
    NoConnectionPooling();
    ~NoConnectionPooling();
    NoConnectionPooling(const NoConnectionPooling&) = delete;
    NoConnectionPooling& operator=(const NoConnectionPooling&) = delete;

    // The private driver configuration the driver manager reads instead of
    // the machine's, or empty when the machine's leaves pooling off already.
    const std::filesystem::path& PrivateConfigDir() const { return dir_; }
    // Why pooling is still on, when it could not be turned off; empty when
    // it is off. A program that promises a new session per connection does
    // not run then.
    const std::string& Error() const { return error_; }

private:
    std::filesystem::path dir_;
    std::string error_;
};

} // namespace easyodbc
