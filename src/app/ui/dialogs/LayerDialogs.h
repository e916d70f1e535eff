// The layer window's dialogs: a new layer's name, mode and first colour, and the settings of a
// layer that exists.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "document/Paper.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace tintara {

// The mode list every mode control shows, in the order users know it by.
void FillModes(QComboBox* box);

// "レイヤの新規作成": name, mode, first colour and the transparency box; the choices last for
// the run.
class TNewLayerDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TNewLayerDialog(const std::string& defaultName, QWidget* parent = nullptr);
  std::string Name() const;
  int32_t Mode() const;
  // The chosen colour with its alpha: 0 for a transparent layer, 0xFF otherwise.
  uint32_t Colour() const;
  QComboBox* ModeBox() const { return mode_; }
  QComboBox* ColourBox() const { return colour_; }
  QCheckBox* TransparentBox() const { return transparent_; }
  QLineEdit* NameEdit() const { return name_; }
  void accept() override;

 private:
  void FillColours();
  QLineEdit* name_ = nullptr;
  QComboBox* mode_ = nullptr;
  QComboBox* colour_ = nullptr;
  QCheckBox* transparent_ = nullptr;
};

// "レイヤの設定": the name, opacity, mode and place of a layer, the removal of its parts beyond
// the paper (offered only for a layer larger than the paper) and the dither.
class TLayerSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  TLayerSettingsDialog(const TPaper::LayerSettings& settings, bool largerThanPaper,
                       QWidget* parent = nullptr);
  // The settings as the fields give them.
  TPaper::LayerSettings Settings() const;

 private:
  TPaper::LayerSettings settings_;
  QLineEdit* name_;
  QSpinBox *opacity_, *x_, *y_, *ditherAmount_;
  QComboBox* mode_;
  QCheckBox *removeHidden_, *dither_;
};

}  // namespace tintara
