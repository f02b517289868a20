#pragma once
// The warping template file (*.WTP): the line pairs drawn for one work area, so that
// the same warp can be repeated. Little-endian binary, a 21-byte header and a 72-byte
// record per pair. Decoded here from bytes, with no library beneath the engine.

#include <cstdint>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "warp.h"

inline constexpr const char* TemplateMagic = "WRP_TEMP";
inline constexpr int TemplateHeaderSize = 21;
inline constexpr int TemplateRecordSize = 72;
inline constexpr int TemplateMaxPairs = 100;

inline constexpr const char* MsgTemplateCannotOpen = "Could not open the warping template.";
inline constexpr const char* MsgTemplateInvalid = "Invalid warping template file.";
inline constexpr const char* MsgTemplateIncompatible = "Incompatible image dimensions.";
inline constexpr const char* MsgTemplateCannotSave = "Could not save the warping template.";

struct TemplateData {
    WorkArea area;                // the work area the pairs were drawn on
    std::uint8_t fixBorders = 0;  // nonzero: "Fix image borders" was checked; kept as stored
    std::vector<LinePair> pairs;
};

enum class TemplateStatus {
    Ok,
    CannotOpen,    // the file could not be opened or read
    Invalid,       // wrong magic, a count outside 0..100, shorter than it announces, or a
                   // coordinate that is not a finite number
    Incompatible,  // drawn on a work area of another size
};

const char* TemplateMessage(TemplateStatus status);

// Checks in the file's own order: magic, dimensions against expected, count, length, and
// then that every coordinate is a finite number.
// Pairs are solid, with inactive handles, on the source and target views. out is only
// written when the result is Ok.
TemplateStatus DecodeTemplate(std::string_view bytes, WorkArea expected, TemplateData& out);

// As DecodeTemplate, for pairs drawn on a work area of any size (the one stored is taken).
TemplateStatus DecodeTemplateAnySize(std::string_view bytes, TemplateData& out);

// The file as it stands, for tools that show or rewrite it: its own size is taken, and
// coordinates are taken whatever they hold (nan, inf).
TemplateStatus DecodeTemplateAsStored(std::string_view bytes, TemplateData& out);
