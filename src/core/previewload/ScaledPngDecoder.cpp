#include "core/previewload/ScaledPngDecoder.h"

#include <QFile>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <vector>

namespace ostrel {

namespace {

// Area averaging of RGBA rows into a picture of `target` size. Each source
// pixel covers [x, x+1) × [y, y+1); each target pixel averages the source area
// it covers, weighted by overlap.
class AreaScaler {
public:
    AreaScaler(int sourceWidth, int sourceHeight, QImage &target)
        : m_target(target), m_xScale(double(sourceWidth) / target.width()),
          m_yScale(double(sourceHeight) / target.height()), m_row(std::size_t(target.width()) * 4),
          m_sum(std::size_t(target.width()) * 4)
    {
        // The columns each target column reads, with their weights.
        m_first.resize(std::size_t(target.width()));
        m_count.resize(std::size_t(target.width()));
        for (int x = 0; x < target.width(); ++x) {
            const double start = x * m_xScale;
            const double end = std::min(double(sourceWidth), start + m_xScale);
            const int first = int(std::floor(start));
            const int last = std::min(sourceWidth - 1, int(std::ceil(end)) - 1);
            m_first[std::size_t(x)] = first;
            m_count[std::size_t(x)] = last - first + 1;
            for (int c = first; c <= last; ++c)
                m_weights.push_back(float((std::min(end, c + 1.0) - std::max(start, double(c))) / m_xScale));
        }
    }

    // One source row of RGBA bytes (not premultiplied), in order from the top.
    void add(const unsigned char *rgba)
    {
        // Across: premultiplied sums over each target column.
        std::size_t w = 0;
        for (std::size_t x = 0; x < m_first.size(); ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            const unsigned char *p = rgba + std::size_t(m_first[x]) * 4;
            for (int i = 0; i < m_count[x]; ++i, p += 4) {
                const float weight = m_weights[w++];
                const float alpha = p[3] * weight;
                r += p[0] * alpha;
                g += p[1] * alpha;
                b += p[2] * alpha;
                a += alpha;
            }
            m_row[x * 4] = r / 255.0f;
            m_row[x * 4 + 1] = g / 255.0f;
            m_row[x * 4 + 2] = b / 255.0f;
            m_row[x * 4 + 3] = a;
        }
        // Down: this row covers [top, top+1); hand each target row its share.
        const double top = m_sourceRow++;
        const double bottom = top + 1;
        while (m_targetRow < m_target.height()) {
            const double rowStart = m_targetRow * m_yScale;
            const double rowEnd = rowStart + m_yScale;
            const double overlap = std::min(bottom, rowEnd) - std::max(top, rowStart);
            if (overlap > 0) {
                const auto share = float(overlap / m_yScale);
                for (std::size_t i = 0; i < m_sum.size(); ++i)
                    m_sum[i] += m_row[i] * share;
            }
            if (rowEnd > bottom + 1e-9)
                break; // the target row goes on below this source row
            writeRow();
        }
    }

    // Writes what is left (a last row cut short by rounding).
    void finish()
    {
        if (m_targetRow < m_target.height())
            writeRow();
    }

private:
    void writeRow()
    {
        auto *line = reinterpret_cast<QRgb *>(m_target.scanLine(m_targetRow));
        for (int x = 0; x < m_target.width(); ++x) {
            const float *s = &m_sum[std::size_t(x) * 4];
            const auto clamp = [](float v) { return int(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
            line[x] = qRgba(clamp(s[0]), clamp(s[1]), clamp(s[2]), clamp(s[3]));
        }
        std::fill(m_sum.begin(), m_sum.end(), 0.0f);
        ++m_targetRow;
    }

    QImage &m_target;
    double m_xScale;
    double m_yScale;
    std::vector<int> m_first;
    std::vector<int> m_count;
    std::vector<float> m_weights;
    std::vector<float> m_row;
    std::vector<float> m_sum;
    int m_sourceRow = 0;
    int m_targetRow = 0;
};

void readFromFile(png_structp png, png_bytep data, png_size_t length)
{
    auto *file = static_cast<QFile *>(png_get_io_ptr(png));
    if (file->read(reinterpret_cast<char *>(data), qint64(length)) != qint64(length))
        png_error(png, "truncated");
}

void ignoreWarning(png_structp, png_const_charp) {}

// What the jump-guarded part reads and writes; nothing in it has a destructor
// that a jump out of libpng could skip.
struct Job {
    QFile *file;
    QSize size;
    QImage *image;
    AreaScaler **scaler;
    std::vector<unsigned char> *row;
    ScaledPngDecoder::Outcome outcome;
};

// Allocates through the caller's objects only before the first row and reads
// the rows; libpng's errors jump back here.
void run(Job &job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    if (!png)
        return;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_set_read_fn(png, job.file, readFromFile);
    // No size limit of libpng's own beyond the caller's check of the header.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || width > 0x7fffffff || height > 0x7fffffff
        || job.size.width() > int(width) || job.size.height() > int(height)) {
        job.outcome = ScaledPngDecoder::Outcome::unsupported;
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    const int colorType = png_get_color_type(png, info);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA))
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    job.row->resize(std::size_t(width) * 4);
    *job.image = QImage(job.size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (job.image->isNull()) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    *job.scaler = new AreaScaler(int(width), int(height), *job.image);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, job.row->data(), nullptr);
        (*job.scaler)->add(job.row->data());
    }
    (*job.scaler)->finish();
    png_destroy_read_struct(&png, &info, nullptr);
    job.outcome = ScaledPngDecoder::Outcome::decoded;
}

} // namespace

ScaledPngDecoder::Result ScaledPngDecoder::decode(const QString &path, QSize size)
{
    if (size.width() < 1 || size.height() < 1)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImage image;
    AreaScaler *scaler = nullptr;
    std::vector<unsigned char> row;
    Job job{&file, size, &image, &scaler, &row, Outcome::failed};
    run(job);
    delete scaler;
    if (job.outcome != Outcome::decoded)
        return {job.outcome, QImage()};
    return {Outcome::decoded, image};
}

} // namespace ostrel
