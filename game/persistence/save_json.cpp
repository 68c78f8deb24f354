/*
 * Turns a SaveData record into the save file's text and back. Writing assembles the text by hand
 * in a fixed member order and uses the JSON library only to quote strings. Reading parses the
 * whole text, then checks the type and range of the members it knows. The helpers report an
 * unusable value by returning false or an empty optional, and overlaySaveData works on a copy that
 * replaces the caller's record only after the last check has passed.
 */
#include "game/persistence/save_json.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

using nlohmann::json;

// Invalid UTF-8 in a configured name becomes U+FFFD instead of throwing, so
// the written file always parses again.
std::string quoted(const std::string& text) {
  // The -1 keeps the result on one line, and false leaves valid non-ASCII characters as UTF-8
  // instead of escaping them.
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

const char* boolText(bool b) { return b ? "true" : "false"; }

// Gives a value only for an integer that fits 32 bits; 5.0 is parsed as floating point and is
// refused too.
std::optional<std::int32_t> readInt32(const json& value) {
  // The library's integer test is also true for unsigned values, so these are taken first: read as
  // signed 64-bit, a number above 2^63 - 1 would turn negative. 3000000000 is refused here because
  // the limit is 2147483647.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(v);
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      return std::nullopt;
    return static_cast<std::int32_t>(v);
  }
  return std::nullopt;
}

// An absent key counts as success and leaves out untouched; only a present but unusable value
// fails.
bool readInt32Member(const json& object, const char* key, std::int32_t& out) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  const auto v = readInt32(*it);
  if (!v) return false;
  out = *v;
  return true;
}

// Both members are optional: an entry with only a Name keeps the Lock that out came in with, which
// is true for a fresh PlayerStats.
bool readPlayer(const json& entry, PlayerStats& out) {
  if (!entry.is_object()) return false;
  if (const auto it = entry.find("Name"); it != entry.end()) {
    if (!it->is_string()) return false;
    out.Name = it->get<std::string>();
  }
  if (const auto it = entry.find("Lock"); it != entry.end()) {
    if (!it->is_boolean()) return false;
    out.Lock = it->get<bool>();
  }
  return true;
}

// The store stock sits apart from the original members: it is written only
// when something has been bought, so the text (and digest) of every file
// without stock is exactly what it was before the member existed.
void writeStock(const std::map<std::string, std::int32_t>& stock, std::string& out) {
  if (stock.empty()) return;
  out += "    \"Stock\": {\n";
  std::size_t i = 0;
  // The map iterates in key order, so equal stock gives equal text, whatever order the items were
  // added in.
  for (const auto& [key, count] : stock) {
    out += "        " + quoted(key) + ": " + std::to_string(count);
    // i is raised before the comparison: with two items, 1 < 2 puts a comma after the first and 2
    // < 2 puts none after the second.
    out += ++i < stock.size() ? ",\n" : "\n";
  }
  out += "    },\n";
}

bool readStock(const json& doc, std::map<std::string, std::int32_t>& out) {
  const auto it = doc.find("Stock");
  if (it == doc.end()) return true;
  if (!it->is_object()) return false;
  // Collected aside, so a bad count halfway through leaves out as it was.
  std::map<std::string, std::int32_t> stock;
  for (const auto& [key, value] : it->items()) {
    const auto count = readInt32(value);
    if (!count) return false;
    stock[key] = *count;
  }
  out = std::move(stock);
  return true;
}

}  // namespace

std::string serializeSaveData(const SaveData& record) {
  std::string out = "{\n";
  out += "    \"RateUs\": " + std::to_string(record.RateUs) + ",\n";
  out += "    \"Level\": " + std::to_string(record.Level) + ",\n";
  out += "    \"Coins\": " + std::to_string(record.Coins) + ",\n";
  if (record.Players.empty()) {
    out += "    \"Players\": [],\n";
  } else {
    out += "    \"Players\": [\n";
    for (std::size_t i = 0; i < record.Players.size(); ++i) {
      const PlayerStats& p = record.Players[i];
      out += "        {\n";
      out += "            \"Name\": " + quoted(p.Name) + ",\n";
      out += std::string("            \"Lock\": ") + boolText(p.Lock) + "\n";
      out += i + 1 < record.Players.size() ? "        },\n" : "        }\n";
    }
    out += "    ],\n";
  }
  writeStock(record.Stock, out);
  // This member is written in every case and comes last, which is why the members above can all
  // end in a comma.
  out += "    \"hashOfSaveData\": " + quoted(record.hashOfSaveData.value_or("")) + "\n";
  out += "}";
  return out;
}

bool overlaySaveData(std::string_view text, SaveData& record) {
  // No exceptions: invalid JSON comes back as a discarded value.
  const json doc = json::parse(text.begin(), text.end(), nullptr, false);
  // Text such as [1] or 5 is valid JSON but has no named members, so it is refused as well.
  if (doc.is_discarded() || !doc.is_object()) return false;

  SaveData loaded = record;
  if (!readInt32Member(doc, "RateUs", loaded.RateUs) || !readInt32Member(doc, "Level", loaded.Level) ||
      !readInt32Member(doc, "Coins", loaded.Coins))
    return false;
  if (const auto it = doc.find("Players"); it != doc.end()) {
    if (!it->is_array()) return false;
    // A list in the file replaces the old one whole; without the clear, loading would append to
    // the vehicles already in the record.
    loaded.Players.clear();
    for (const json& entry : *it) {
      PlayerStats player;
      if (!readPlayer(entry, player)) return false;
      loaded.Players.push_back(std::move(player));
    }
  }
  if (!readStock(doc, loaded.Stock)) return false;
  loaded.hashOfSaveData.reset();
  // A digest of another type is treated as absent and does not fail the load here.
  if (const auto it = doc.find("hashOfSaveData"); it != doc.end() && it->is_string())
    loaded.hashOfSaveData = it->get<std::string>();

  record = std::move(loaded);
  return true;
}
