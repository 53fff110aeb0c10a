#pragma once
// Forward declarations of the platform objects the storage classes take.
#include <memory>
#include <vector>

namespace vb {
class Variant;
class Object;
}  // namespace vb

namespace ado {
class Connection;
class Recordset;
class Command;
}  // namespace ado

namespace scripting {
class Dictionary;
}  // namespace scripting

namespace storage {

using RecordsetPtr = std::shared_ptr<ado::Recordset>;
using DictionaryPtr = std::shared_ptr<scripting::Dictionary>;

// The two-dimensional arrays of the list grid and the example tables:
// rows 0..n-1, each a row of columns 0..last.
using VariantArray = std::vector<std::vector<vb::Variant>>;

}  // namespace storage
