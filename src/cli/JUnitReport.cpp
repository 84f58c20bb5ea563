#include "cli/JUnitReport.h"

#include "cli/ReportText.h"
#include "platform/InterruptWatch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

namespace cli {
namespace {

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds < 0 ? 0.0 : seconds);
    return text;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

} // namespace

JUnitReport::~JUnitReport() {
    platform::InterruptWatch::ForgetRemovals();
    if (file_ != nullptr) {
        std::fclose(file_);
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
    }
}

bool JUnitReport::Open(const std::filesystem::path& path, std::string suite, std::string& error) {
    target_ = path;
    suite_ = std::move(suite);
    // Beside the target, so the rename at the end stays within one file
    // system, under a random name that no file has yet.
    std::random_device random;
    std::error_code ec;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary_ = path;
        temporary_ += "." + std::to_string(random()) + ".tmp";
        if (!std::filesystem::exists(temporary_, ec)) {
            file_ = std::fopen(temporary_.string().c_str(), "wb");
            break;
        }
    }
    if (file_ == nullptr) {
        error = "cannot write the JUnit report " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    // A second interrupt ends the program without a report; it leaves no
    // half of one behind either.
    platform::InterruptWatch::RemoveOnAbruptEnd(temporary_.string());
    return true;
}

void JUnitReport::Statement(const script::StatementStart& start, const script::StatementEnd& end) {
    cases_.push_back({StatementTitle(start.number, start.firstLine, start.lastLine, start.text),
                      end.seconds, end.outcome, end.errorLines});
}

bool JUnitReport::Write(double seconds, std::string& error) {
    if (file_ == nullptr) {
        error = "the JUnit report was not opened";
        return false;
    }
    int failures = 0;
    int errors = 0;
    for (const auto& c : cases_) {
        failures += c.outcome == script::StatementEnd::Outcome::Failed;
        errors += c.outcome == script::StatementEnd::Outcome::Stopped;
    }
    const std::string suite = XmlEscaped(suite_, true);
    const std::string counts = " tests=\"" + std::to_string(cases_.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                               "\" skipped=\"0\" time=\"" + Seconds(seconds) + "\"";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"nrvsqldivevi-cli\"" + counts + ">\n";
    xml += "  <testsuite name=\"" + suite + "\"" + counts + ">\n";
    for (const auto& c : cases_) {
        xml += "    <testcase classname=\"" + suite + "\" name=\"" + XmlEscaped(c.name, true) +
               "\" time=\"" + Seconds(c.seconds) + "\"";
        if (c.outcome == script::StatementEnd::Outcome::Ok) {
            xml += "/>\n";
            continue;
        }
        // A statement that logged an error is a failure; the one whose
        // connection failed, and so ended the run, is an error.
        const char* element =
            c.outcome == script::StatementEnd::Outcome::Failed ? "failure" : "error";
        const std::string message = c.errorLines.empty() ? std::string() : c.errorLines.front();
        xml += ">\n      <" + std::string(element) + " message=\"" + XmlEscaped(message, true) +
               "\" type=\"" +
               (c.outcome == script::StatementEnd::Outcome::Failed ? "StatementFailed"
                                                                   : "ConnectionFailed") +
               "\">" + XmlEscaped(Joined(c.errorLines), false) + "</" + element +
               ">\n    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";

    platform::InterruptWatch::ForgetRemovals();
    const bool written =
        std::fwrite(xml.data(), 1, xml.size(), file_) == xml.size() && std::fflush(file_) == 0;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    if (!written || closed != 0) {
        error = "cannot write the JUnit report " + target_.string() + ": " + std::strerror(errno);
        std::filesystem::remove(temporary_, ec);
        return false;
    }
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) {
        error = "cannot write the JUnit report " + target_.string() + ": " + ec.message();
        std::filesystem::remove(temporary_, ec);
        return false;
    }
    return true;
}

} // namespace cli
