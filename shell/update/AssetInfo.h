#pragma once
// One record of a file list, and the file list itself: records by name in the order of each
// name's first appearance (a later record of the same name replaces the values in place).

#include <string>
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
    void Set(AssetInfo info) {
        auto [it, added] = index_.try_emplace(info.name, items_.size());
        if (added)
            items_.push_back(std::move(info));
        else
            items_[it->second] = std::move(info);
    }
    const AssetInfo* Find(const std::string& name) const {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &items_[it->second];
    }
    bool ContainsKey(const std::string& name) const { return index_.count(name) != 0; }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void reserve(size_t n) {
        items_.reserve(n);
        index_.reserve(n);
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<AssetInfo> items_;
    std::unordered_map<std::string, size_t> index_;
};
