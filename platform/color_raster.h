#pragma once
// A picture's pixels as the program's colours, row after row, for code that works on
// plain pixel arrays.

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

// Every pixel of image as 0x00BBGGRR, width pixels per row.
std::vector<std::uint32_t> ImageColors(const QImage& image);

// Writes the pixels of area from colors (laid out as ImageColors gives them for an
// image of the same size) into image; pixels outside area are left alone.
void StoreColors(const std::vector<std::uint32_t>& colors, QRect area, QImage& image);
