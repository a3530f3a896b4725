// One JSON text read strictly, as a monitor would take the program's JSON:
// a single root, nothing after it, no trailing comma, no key twice. A text
// that is not such JSON fails the test and gives a null value.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

namespace talsift::testing {

inline Json::Value ParseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["strictRoot"] = true;
  builder["allowTrailingCommas"] = false;
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors << "\n" << text;
  return root;
}

}  // namespace talsift::testing
