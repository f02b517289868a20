#pragma once
// Template files read and written by name, and their bytes as Qt holds them
// (template_codec.h decodes).

#include <QByteArray>
#include <QString>

#include "template_codec.h"

QByteArray EncodeTemplate(const TemplateData& data);

// The decoders of template_codec.h, for bytes Qt holds.
TemplateStatus DecodeTemplate(const QByteArray& bytes, WorkArea expected, TemplateData& out);

TemplateStatus DecodeTemplateAnySize(const QByteArray& bytes, TemplateData& out);

TemplateStatus DecodeTemplateAsStored(const QByteArray& bytes, TemplateData& out);

TemplateStatus ReadTemplateFile(const QString& path, WorkArea expected, TemplateData& out);
TemplateStatus ReadTemplateFileAnySize(const QString& path, TemplateData& out);
TemplateStatus ReadTemplateFileAsStored(const QString& path, TemplateData& out);

// Writes the whole file or nothing: an existing file is replaced only after every
// byte has been written.
bool WriteTemplateFile(const QString& path, const TemplateData& data);
// The same, with the system's reason for a failure ("No space left on device"); the
// name may also be given as raw bytes ("-" is standard output), as OutputFile takes it.
bool WriteTemplateFile(const QString& path, const TemplateData& data, QString* reason);
bool WriteTemplateFile(const QByteArray& name, const TemplateData& data, QString* reason);
