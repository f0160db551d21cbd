/*
 * Decodes bytes as UTF-8 and returns nothing when the decoder reports any error, so no replacement
 * characters reach the caller.
 */
#include "core/common/Utf8.h"

#include <QStringDecoder>

namespace ostrel::text {

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace ostrel::text
