#include "cli/JUnitReport.h"

#include "cli/ReportText.h"
#include "platform/InterruptWatch.h"
#include "platform/NewFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

namespace cli {
namespace {

namespace fs = std::filesystem;

// The counts of a start tag take this many characters whatever they read,
// so the head written before the first case can be written over at the end.
constexpr std::size_t kCountsWidth = 128;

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

std::string Why(const fs::path& target, const std::string& reason) {
    return "cannot write the JUnit report " + target.string() + ": " + reason;
}

} // namespace

JUnitReport::~JUnitReport() {
    if (file_ != nullptr) {
        platform::InterruptWatch::ForgetRemovals();
        std::fclose(file_);
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
}

bool JUnitReport::FindTarget(const fs::path& path, std::string& error) {
    std::error_code ec;
    target_ = path;
    // A link is followed, so the report replaces the file it names, not
    // the link; one that names no file yet gets it made where it points.
    for (int hops = 0; fs::is_symlink(fs::symlink_status(target_, ec)); ++hops) {
        const fs::path next = fs::read_symlink(target_, ec);
        if (ec || hops == 40) {
            error = Why(path, ec ? ec.message() : std::strerror(ELOOP));
            return false;
        }
        target_ = next.is_absolute() ? next : target_.parent_path() / next;
    }
    const fs::file_status status = fs::status(target_, ec);
    if (fs::is_directory(status)) {
        error = Why(path, std::strerror(EISDIR));
        return false;
    }
    // A device or a FIFO is written into; a rename would put a regular
    // file in its place (as root, /dev/null's).
    inPlace_ = fs::exists(status) && !fs::is_regular_file(status);
    return true;
}

bool JUnitReport::CreateTemporary(std::string& error) {
    // Beside the target, so the rename at the end stays within one file
    // system; for a target written in place, in the system's temporary
    // folder. Created exclusively, under a random name.
    std::error_code ec;
    const fs::path beside = inPlace_ ? fs::temp_directory_path(ec) / "nrvsqldivevi-junit" : target_;
    std::random_device random;
    for (int attempt = 0; attempt < 16 && file_ == nullptr; ++attempt) {
        temporary_ = beside;
        temporary_ += "." + std::to_string(random()) + ".tmp";
        file_ = platform::CreateNewFile(temporary_.string());
        if (file_ == nullptr && errno != EEXIST) {
            break;
        }
    }
    if (file_ == nullptr) {
        error = Why(target_, std::strerror(errno));
        return false;
    }
    // A second interrupt ends the program without a report; it leaves no
    // half of one behind either.
    platform::InterruptWatch::RemoveOnAbruptEnd(temporary_.string());
    return true;
}

bool JUnitReport::Open(const fs::path& path, const std::string& suite, std::string& error) {
    suite_ = XmlEscaped(suite, true);
    if (!FindTarget(path, error) || !CreateTemporary(error)) {
        return false;
    }
    const std::string head = Head(0);
    headSize_ = head.size();
    Put(head);
    return true;
}

std::string JUnitReport::Head(double seconds) const {
    std::string counts = " tests=\"" + std::to_string(tests_) + "\" failures=\"" +
                         std::to_string(failures_) + "\" errors=\"" + std::to_string(errors_) +
                         "\" skipped=\"0\" time=\"" + Seconds(seconds) + "\"";
    counts.resize(std::max(counts.size(), kCountsWidth), ' ');
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"nrvsqldivevi-cli\"" +
           counts + ">\n  <testsuite name=\"" + suite_ + "\"" + counts + ">\n";
}

void JUnitReport::Put(const std::string& text) {
    if (file_ != nullptr && healthy_ &&
        std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        healthy_ = false;
        writeError_ = errno;
    }
}

void JUnitReport::Statement(const script::StatementStart& start, const script::StatementEnd& end) {
    ++tests_;
    std::string xml =
        "    <testcase classname=\"" + suite_ + "\" name=\"" +
        XmlEscaped(StatementTitle(start.number, start.firstLine, start.lastLine, start.text),
                   true) +
        "\" time=\"" + Seconds(end.seconds) + "\"";
    if (end.outcome == script::StatementEnd::Outcome::Ok) {
        Put(xml + "/>\n");
        return;
    }
    // A statement that logged an error is a failure; the one whose
    // connection failed, and so ended the run, is an error.
    const bool failed = end.outcome == script::StatementEnd::Outcome::Failed;
    (failed ? failures_ : errors_) += 1;
    const char* element = failed ? "failure" : "error";
    const std::string message = end.errorLines.empty() ? std::string() : end.errorLines.front();
    xml += ">\n      <" + std::string(element) + " message=\"" + XmlEscaped(message, true) +
           "\" type=\"" + (failed ? "StatementFailed" : "ConnectionFailed") + "\">" +
           XmlEscaped(Joined(end.errorLines), false) + "</" + element + ">\n    </testcase>\n";
    Put(xml);
}

bool JUnitReport::Complete(double seconds) {
    Put("  </testsuite>\n</testsuites>\n");
    const std::string head = Head(seconds);
    if (healthy_ && (std::fflush(file_) != 0 || head.size() != headSize_ ||
                     std::fseek(file_, 0, SEEK_SET) != 0)) {
        healthy_ = false;
        writeError_ = errno;
    }
    Put(head);
    platform::InterruptWatch::ForgetRemovals();
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (healthy_ && closed != 0) {
        healthy_ = false;
        writeError_ = errno;
    }
    return healthy_;
}

bool JUnitReport::CopyInPlace() {
    std::FILE* from = std::fopen(temporary_.string().c_str(), "rb");
    std::FILE* to = from != nullptr ? std::fopen(target_.string().c_str(), "wb") : nullptr;
    bool copied = to != nullptr;
    char piece[64 * 1024];
    while (copied) {
        const std::size_t n = std::fread(piece, 1, sizeof piece, from);
        if (n == 0) {
            copied = !std::ferror(from);
            break;
        }
        copied = std::fwrite(piece, 1, n, to) == n;
    }
    writeError_ = errno;
    if (to != nullptr && std::fclose(to) != 0 && copied) {
        copied = false;
        writeError_ = errno;
    }
    if (from != nullptr) {
        std::fclose(from);
    }
    return copied;
}

bool JUnitReport::Write(double seconds, std::string& error) {
    if (file_ == nullptr) {
        error = "the JUnit report was not opened";
        return false;
    }
    std::error_code ec;
    bool done = Complete(seconds);
    std::string reason = std::strerror(writeError_);
    if (done && inPlace_) {
        done = CopyInPlace();
        reason = std::strerror(writeError_);
    } else if (done) {
        fs::rename(temporary_, target_, ec);
        done = !ec;
        reason = ec.message();
    }
    fs::remove(temporary_, ec);
    if (!done) {
        error = Why(target_, reason);
        if (!inPlace_ && fs::is_regular_file(fs::symlink_status(target_, ec))) {
            fs::remove(target_, ec);
            error += "; the report of an earlier run that was there is removed";
        }
    }
    return done;
}

} // namespace cli
