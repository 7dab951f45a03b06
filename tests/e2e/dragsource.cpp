// A tiny program that drags a text, standing for any other program the user
// drags from: a press and a move on its window start a drag of the text given
// as its argument; it prints the action the drop target chose and ends.

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>

namespace {

class Source : public QLabel {
 public:
  explicit Source(QString text) : QLabel(QStringLiteral("trascina da qui")), text_(std::move(text)) {
    setWindowTitle(QStringLiteral("dragsource"));
    setAlignment(Qt::AlignCenter);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override { pressed_ = true; }
  void mouseMoveEvent(QMouseEvent*) override {
    if (!pressed_) return;
    pressed_ = false;
    auto* mime = new QMimeData;
    mime->setText(text_);
    // Kept alive: the target asks for the data after exec has returned.
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    std::printf("%s\n", action == Qt::CopyAction ? "copy" : "none");
    std::fflush(stdout);
    // The drop target fetches the text after the drag has ended here: keep serving it a while.
    QTimer::singleShot(3000, qApp, &QApplication::quit);
  }

 private:
  QString text_;
  bool pressed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Source source(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("testo"));
  source.setGeometry(700, 500, 200, 100);
  source.show();
  return app.exec();
}
