// The density profile dialog of the old pens.
#pragma once

#include <QDialog>
#include <QImage>

#include <array>
#include <cstdint>

class QButtonGroup;
class QToolButton;

namespace tintara {

// "濃度分布選択": the five density profiles of the old pens' dabs, each as the dab it gives,
// in two rows (three, then two); Enter takes the one marked, Escape keeps the old.
class TAirMapDialog : public QDialog {
  Q_OBJECT
 public:
  TAirMapDialog(int32_t current, QWidget* parent = nullptr);
  int32_t Chosen() const;
  QToolButton* Choice(int i) const { return choices_[size_t(i)]; }
  // A dab of profile `index` as a grey disc, `side` pixels square.
  static QImage Preview(int32_t index, int side);

 private:
  std::array<QToolButton*, 5> choices_{};
  QButtonGroup* group_;
};

}  // namespace tintara
