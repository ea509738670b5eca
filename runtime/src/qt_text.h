// GBK texts to and from Qt strings; used only inside the runtime.
#pragma once

#include "runtime/text.h"

#include <QString>
#include <string>
#include <string_view>

namespace rt::detail {

inline QString to_qstring(std::string_view gbk) {
    std::string utf8 = gbk_to_utf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string to_gbk(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return utf8_to_gbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

} // namespace rt::detail
