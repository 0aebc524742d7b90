#pragma once
// The generic table: `list` holds the rows in file order. Lookups by id scan the list (tables
// are tens to a few hundred rows); a table that supports lookup by id overrides one GetConfig.
#include <concepts>
#include <string>
#include <vector>

#include "core/tables/row_limits.h"
#include "engine/json.h"
#include "engine/log.h"

class TableBase {
 public:
  virtual ~TableBase() = default;
  virtual const char* ClassName() const = 0;
  // Reads the wrapped table text ({"list": [...]}); false when it does not fit the rows.
  virtual bool Parse(const engine::Json& wrapped) = 0;
  // The ranges its rows must keep to (see row_limits.h), in the order the row declares them.
  virtual std::vector<RowLimit> Limits() const = 0;
  virtual size_t RowCount() const = 0;
};

template <class T>
class TableClass : public TableBase {
 public:
  using Row = T;
  std::vector<T> list;

  // Lookup by id; tables without their own lookup log and give nothing.
  virtual const T* GetConfig(int id) const {
    (void)id;
    engine::Log::Error("请在子类中实现查找方法");
    return nullptr;
  }
  virtual const T* GetConfig(const std::string& id) const {
    (void)id;
    engine::Log::Error("请在子类中实现查找方法");
    return nullptr;
  }

  // First row, in list order, for which `match` holds.
  template <class Pred>
    requires std::predicate<const Pred&, const T&>
  const T* GetConfig(const Pred& match) const {
    for (const T& row : list)
      if (match(row)) return &row;
    return nullptr;
  }

  template <class Pred>
    requires std::predicate<const Pred&, const T&>
  std::vector<T> GetConfigAll(const Pred& match) const {
    std::vector<T> out;
    for (const T& row : list)
      if (match(row)) out.push_back(row);
    return out;
  }

  // A row with a number that does not fit its member (3000000000 for an int) or lies outside the
  // member's limits (a price of -1) is left out, logged with the table, the row and the member:
  // the other rows are still good data. A member of the wrong type still fails the whole table.
  bool Parse(const engine::Json& wrapped) override {
    if (!wrapped.is_object() || !wrapped.contains("list")) return false;
    return ParseRows(wrapped["list"]);
  }

  std::vector<RowLimit> Limits() const override {
    RowLimits limits(true);
    VisitRowLimits(T{}, limits);
    return limits.Declared();
  }
  size_t RowCount() const override { return list.size(); }

 private:
  bool ParseRows(const engine::Json& rows) {
    if (!rows.is_array()) return false;
    list.clear();
    try {
      for (size_t i = 0; i < rows.size(); ++i) {
        T row;
        try {
          engine::FromJson(rows[i], row);
        } catch (const engine::NumberOutOfRange& e) {
          RejectRow(i, e.member(), e.value(), e.wanted());
          continue;
        }
        RowLimits limits;
        VisitRowLimits(row, limits);
        if (!limits.Passed()) {
          RejectRow(i, limits.member(), limits.value(), limits.Wanted());
          continue;
        }
        list.push_back(std::move(row));
      }
      return true;
    } catch (const nlohmann::json::exception&) {
      list.clear();
      return false;
    }
  }

  void RejectRow(size_t index, const std::string& member, const std::string& value, const std::string& wanted) const {
    engine::Log::Error(std::string("表格数值超出范围，已舍弃该行 ") + ClassName() + " 第" + std::to_string(index + 1) +
                       "行 " + member + ": " + value + " (" + wanted + ")");
  }

 protected:
  // The first row whose `field` equals `id`.
  template <class K, class V>
  const T* FindBy(K T::*field, const V& id) const {
    for (const T& row : list)
      if (row.*field == id) return &row;
    return nullptr;
  }
};

// Inside a table class: its registry name, which is also the class name.
#define DH_TABLE_CLASS(Name)                              \
 public:                                                  \
  static constexpr const char* kClassName = #Name;        \
  const char* ClassName() const override { return #Name; }
