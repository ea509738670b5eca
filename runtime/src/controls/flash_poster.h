// The poster over the Flash player: a picture of the movie's first frame that stands in the
// player's place until the Flash runtime has drawn the movie itself. It is painted like the
// stage: the picture fitted and centred on black.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>

namespace rt::detail {

class PosterCover : public QWidget {
  public:
    // Covers `face` (and follows its size) from above whatever else it holds.
    explicit PosterCover(QWidget* face);
    void set_picture(const QImage& picture);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QImage picture_;
    QPixmap fitted_; // the picture at the cover's size, made once per size
};

// Runs `action` from the event loop once `window` has painted itself (the first time, for a
// window still being shown); a window that does not paint within a moment does not hold it
// back.
void after_paint(QWidget* window, std::function<void()> action);

// Whether the file at `native_path` has the SHA-256 `sha256_hex`. Files past a size no movie
// reaches are not read.
bool file_has_sha256(const QString& native_path, const QByteArray& sha256_hex);

} // namespace rt::detail
