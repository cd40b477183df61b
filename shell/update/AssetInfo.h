#pragma once
// One record of a file list, and the file list itself: records by name in the order of each
// name's first appearance (a later record of the same name replaces the values in place).

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class AssetInfo {
public:
    std::string name;
    int size = 0;  // KiB
    std::string md5;
};

class AssetInfoDict {
public:
    AssetInfoDict() = default;
    AssetInfoDict(const AssetInfoDict& o) : items_(o.items_) { Reindex(); }
    AssetInfoDict(AssetInfoDict&&) noexcept = default;  // moving keeps the strings' storage
    AssetInfoDict& operator=(const AssetInfoDict& o) {
        if (this != &o) {
            items_ = o.items_;
            Reindex();
        }
        return *this;
    }
    AssetInfoDict& operator=(AssetInfoDict&&) noexcept = default;

    void Set(AssetInfo info) {
        auto it = index_.find(info.name);
        if (it != index_.end()) {
            AssetInfo& old = items_[it->second];
            old.size = info.size;
            old.md5 = std::move(info.md5);
            return;
        }
        bool grow = items_.size() == items_.capacity();
        items_.push_back(std::move(info));
        // The index points into the records' names, so it follows them when they move.
        if (grow) Reindex();
        else index_.emplace(items_.back().name, items_.size() - 1);
    }
    const AssetInfo* Find(std::string_view name) const {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &items_[it->second];
    }
    bool ContainsKey(std::string_view name) const { return index_.contains(name); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void reserve(size_t n) {
        if (n <= items_.capacity()) return;
        items_.reserve(n);
        Reindex();
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    void Reindex() {
        index_.clear();
        index_.reserve(items_.capacity());
        for (size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].name, i);
    }
    std::vector<AssetInfo> items_;
    std::unordered_map<std::string_view, size_t> index_;
};
