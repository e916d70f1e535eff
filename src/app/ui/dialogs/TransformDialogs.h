// The dialogs that ask how to turn or scale: the angle of a free rotation of a layer, and the
// new size of a layer's store or of the picture.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "app/NewPicture.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace tintara {

// "任意角回転": one angle in degrees; only digits, "-" and "." can be typed.
class TRotOptDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TRotOptDlg(QWidget* parent = nullptr);
  float Angle() const { return angle_; }
  QLineEdit* DegreeEdit() const { return editDegree_; }
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* editDegree_;
  float angle_ = 0;
};

// "解像度変更": a new width and height in pixels or in percent of the old size, with the
// aspect ratio fixed while the box is ticked.
class TResoWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TResoWindow(QWidget* parent = nullptr);
  // The caption the title is built from, the name it shows, and the old size.
  void Setup(const std::string& caption, const std::string& name, int32_t oldWidth, int32_t oldHeight);
  int32_t NewWidth() const { return newWidth_; }
  int32_t NewHeight() const { return newHeight_; }
  QTabWidget* Pages() const { return pages_; }
  QSpinBox* PixelWidth() const { return pixelW_; }
  QSpinBox* PixelHeight() const { return pixelH_; }
  QSpinBox* PercentWidth() const { return percentW_; }
  QSpinBox* PercentHeight() const { return percentH_; }
  QCheckBox* KeepAspect() const { return keepAspect_; }
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One box changed: with the aspect fixed, its partner follows without echoing back.
  void Follow(QSpinBox* changed);
  ResizeLimits limits_;
  int32_t newWidth_ = 640, newHeight_ = 480;
  QTabWidget* pages_;
  QSpinBox *pixelW_, *pixelH_, *percentW_, *percentH_;
  QCheckBox* keepAspect_;
};

}  // namespace tintara
