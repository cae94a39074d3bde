// The reader of the generator's source tables (dist/source/*.csv): RFC 4180 quoting, header
// line first. Shared by the generator and by the test that checks its output.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "market_data/croutines.h"

namespace quorin::dist {

using CsvRow = std::map<std::string, std::string>;

// Splits CSV text into records of fields; quoted fields may hold commas, quotes ("") and breaks.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
      }
      row.clear();
      field.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  if (quoted) throw std::runtime_error("unterminated quoted field");
  if (any || !field.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The rows of a CSV file as column-name maps; throws naming the file and line when a row does
// not have the header's number of fields or a wanted column is missing.
inline std::vector<CsvRow> ReadCsvTable(const std::string& path, const std::vector<std::string>& columns) {
  if (!FileExists(path)) throw std::runtime_error(path + ": file not found");
  auto rows = ParseCsv(ReadTextFile(path));
  if (rows.empty()) throw std::runtime_error(path + ": no header line");
  const auto& header = rows[0];
  for (const auto& c : columns) {
    bool found = false;
    for (const auto& h : header) found = found || h == c;
    if (!found) throw std::runtime_error(path + ": no column " + c);
  }
  std::vector<CsvRow> table;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (rows[r].size() != header.size())
      throw std::runtime_error(path + ": record " + std::to_string(r + 1) + " has " + std::to_string(rows[r].size()) +
                               " fields, expected " + std::to_string(header.size()));
    CsvRow row;
    for (std::size_t k = 0; k < header.size(); ++k) row[header[k]] = rows[r][k];
    table.push_back(std::move(row));
  }
  return table;
}

}  // namespace quorin::dist
