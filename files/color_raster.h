#pragma once
// A picture's pixels as the program's colours, row after row, for code that works on
// plain pixel arrays.

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

// A picture of width x height in format, its storage a large buffer that the kernel may
// back with huge pages (large_buffer.h); a null picture when there is no storage for it.
// Copies and conversions of it are ordinary pictures.
QImage NewPicture(int width, int height, QImage::Format format);

// Every pixel of image as 0x00BBGGRR, width pixels per row.
std::vector<std::uint32_t> ImageColors(const QImage& image);

// The pixels of area (clipped to the image) as 0x00BBGGRR, area-width pixels per row.
std::vector<std::uint32_t> ImageColors(const QImage& image, QRect area);

// Writes colors, laid out as ImageColors(image, area) gives them, back into area of
// image; pixels outside area are left alone.
void StoreColors(const std::vector<std::uint32_t>& colors, QRect area, QImage& image);
