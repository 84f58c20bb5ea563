// The content of one store file: its keys, in file order, each with its typed
// values, and the text form a person can read and edit.
//
// The text form:
//
//     nrvsqldivevi-store 1
//     [SOFTWARE\Norvane\Norvane SQL Divevi]
//     "FileName"=sz:"NrvSQL.sql"
//     "AuthType"=dword:00000001
//     "Password"=hex:6e72767001...
//     end
//
// The first line names the format, "end" closes the file so that a file cut
// short is told from a complete one, '#' starts a comment line. Names and texts
// are quoted, with \\, \" and \xHH for a control byte; other bytes stand as
// they are. A text's terminating NUL is not written.
#pragma once

#include "machinestore/MachineStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace machinestore {

class StoreDocument {
public:
    struct Value {
        std::string name;
        ValueType type;
        std::vector<std::uint8_t> data; // a text's data always ends with its NUL
    };
    struct Key {
        std::string path; // components joined by single backslashes
        std::vector<Value> values;
    };

    // The document a text form holds; none when the text is not a complete,
    // well-formed store file.
    static std::optional<StoreDocument> Parse(std::string_view text);
    std::string Serialize() const;

    // The canonical path of `keyPath` (a trailing backslash dropped); none when
    // a component is empty or holds a control byte. The root is the empty path.
    static std::optional<std::string> CanonicalPath(std::string_view keyPath);

    // Key paths and value names compare without regard to ASCII case.
    const std::vector<Key>& Keys() const { return keys_; }
    bool HasKey(std::string_view path) const;
    const Value* FindValue(std::string_view path, std::string_view name) const;

    // Adds a canonical, non-root key and any of its ancestors that are missing.
    // Returns whether anything was added.
    bool AddKey(std::string_view path);
    // Sets a value, adding its key first. A text without a final NUL gets one.
    void SetValue(std::string_view path, std::string_view name, ValueType type,
                  std::vector<std::uint8_t> data);

private:
    Key* FindKey(std::string_view path);

    std::vector<Key> keys_;
    // Each key's place in keys_, by its path in lower case, so that finding
    // a key does not walk all of them: loading a file of many sections stays
    // linear in its size.
    std::unordered_map<std::string, std::size_t> index_;
};

} // namespace machinestore
