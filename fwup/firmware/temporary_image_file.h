#pragma once

#include <QTemporaryFile>

#include <memory>

namespace fwup {

// The name template of an image file: the temporary folder, six unique characters, then `suffix`.
QString temporary_image_file_template(char const* suffix);
// Creates the file empty under its unique name and closes it; the extraction writes it by that name.
void create_empty(QTemporaryFile& file);
std::unique_ptr<QTemporaryFile> make_temporary_image_file(char const* suffix);

} // namespace fwup
