#pragma once
// A picture's pixels as the program's colours, row after row, for code that works on
// plain pixel arrays.

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

// Every pixel of image as 0x00BBGGRR, width pixels per row.
std::vector<std::uint32_t> ImageColors(const QImage& image);

// The pixels of area (clipped to the image) as 0x00BBGGRR, area-width pixels per row.
std::vector<std::uint32_t> ImageColors(const QImage& image, QRect area);

// Writes colors, laid out as ImageColors(image, area) gives them, back into area of
// image; pixels outside area are left alone.
void StoreColors(const std::vector<std::uint32_t>& colors, QRect area, QImage& image);
