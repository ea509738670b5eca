// What a page or movie may read beside itself, as the engine's grants take it.
#pragma once

#include "../qt_text.h"
#include "runtime/files.h"
#include "runtime/web_site.h"

#include <QStringList>
#include <string>
#include <vector>

namespace rt::detail {

// Native paths of these program paths; a folder keeps its final separator as "/". Anything
// that is not a program path is left out.
inline QStringList native_readable(const std::vector<std::string>& program_paths) {
    QStringList native;
    for (const std::string& path : program_paths) {
        if (address_kind(path) != AddressKind::program_file)
            continue;
        QString converted = QString::fromStdString(rt::native_path(path));
        if ((path.ends_with('\\') || path.ends_with('/')) && !converted.endsWith('/'))
            converted += '/';
        native << converted;
    }
    return native;
}

} // namespace rt::detail
