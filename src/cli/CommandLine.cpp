#include "cli/CommandLine.h"

namespace cli {

const char* UsageText() {
    return "usage: nrvsqldivevi-cli --dsn NAME SCRIPT     run SCRIPT on the ODBC data source NAME\n"
           "       nrvsqldivevi-cli --split SCRIPT        show how SCRIPT is cut into statements (JSON lines)\n"
           "       nrvsqldivevi-cli --help\n"
           "The log goes to standard output, a summary to standard error. Exit status: 0 the script ran\n"
           "to its end, 1 it ran to its end but statements failed, 2 the run stopped early, 64 usage.\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            (void)name;
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            cl.mode = CommandLine::Mode::Help;
            return {cl, {}};
        } else if (a == "--split") {
            cl.mode = CommandLine::Mode::Split;
        } else if (a == "--dsn") {
            auto v = value("--dsn");
            if (!v) {
                return {std::nullopt, "--dsn needs a data source name"};
            }
            cl.dsn = *v;
        } else if (a == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            return {std::nullopt, "unknown option " + a};
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 1) {
        return {std::nullopt, positional.empty() ? "no script file given" : "more than one script file given"};
    }
    cl.script = positional[0];
    if (cl.mode == CommandLine::Mode::Split && cl.dsn) {
        return {std::nullopt, "--split connects to nothing; it takes no target"};
    }
    if (cl.mode == CommandLine::Mode::Run && !cl.dsn) {
        return {std::nullopt, "no target given (--dsn NAME)"};
    }
    return {cl, {}};
}

} // namespace cli
