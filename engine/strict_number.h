#pragma once
// Numbers that newer options take (times, counts, ranges, sizes, quality): the whole
// argument must be one number in the C locale's form, finite, or it is refused.

#include <string_view>

bool ReadStrictDouble(std::string_view text, double& value);
// A whole number within [low, high].
bool ReadStrictInt(std::string_view text, long long low, long long high, long long& value);
// "WxH" (or "WXH"), both from 1 to high.
bool ReadStrictSize(std::string_view text, int high, int& width, int& height);
