// The Preferences window: a tree of pages whose controls mirror the settings globals. The
// loader already applies every default, limit and write-back, so the window only shows the
// globals, and each control writes its own key the moment it changes; the keys no control
// writes are saved by SaveSettings (OnSaveSettings). Closing only hides it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "market_data/croutines.h"
#include "market_data/datatypes.h"
#include "platform/seams.h"

class QCheckBox;
class QSpinBox;
class QLineEdit;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QGroupBox;
class QPushButton;
class QLabel;
class QFrame;
class QTreeWidgetItem;

namespace Ui {
class Tsettingsform;
}

namespace quorin {

class Tsettingsform : public QWidget {
  Q_OBJECT

 public:
  explicit Tsettingsform(QWidget* parent = nullptr);
  ~Tsettingsform() override;

  // Opens the windows file, loads settings.ini, timeframes.cfg and the accounts, then shows
  // the loaded values. Load failures are kept in LastError(); the window still works.
  void FormCreate(const TWordList& indexStocks);
  // Sets every control from the settings globals without writing anything.
  void ShowGlobals();

  // Raised by the support boxes once the program is ready (OnQuoteSupportChanged), and by
  // "Edit Default Reaction" (OnEditDefaultReaction); the shell binds them to its events.
  TSeam<void()> QuoteSupportChanged{"PreferencesHooks.QuoteSupportChanged"};
  TSeam<void()> EditDefaultReaction{"PreferencesHooks.EditDefaultReaction"};
  // Whether start-up is still in its first part (dldatabase_start then leaves dlupdateask).
  TSeam<bool()> InStartupPart1{"PreferencesHooks.InStartupPart1"};
  // The font and file dialogs; tests install their own answers. The font runner gets the
  // current font and returns the chosen one (the same one when cancelled); the file runner
  // returns "" when cancelled.
  std::function<TFont(const TFont&)> RunFontDialog;
  std::function<std::string(const std::string&)> RunSoundDialog;

  // The last failure to read or write a settings file ("" when none).
  const std::string& LastError() const { return lastError_; }

  // The controls, under their design names.
  QCheckBox *AutoConnect = nullptr, *alwaysconfirm = nullptr;
  QSpinBox* Threads = nullptr;
  QListWidget* TimeFrameBox = nullptr;
  QCheckBox *DtkSupport = nullptr, *QuoteSup = nullptr, *refindic = nullptr, *YhoSupport = nullptr;
  QSpinBox *simulfetch = nullptr, *refreshtime = nullptr;
  QPushButton* StaticText4 = nullptr;
  QSpinBox* maxshown = nullptr;
  QCheckBox *hidhint = nullptr, *fname = nullptr, *movinf = nullptr, *extchart = nullptr;
  QGroupBox* SkipGroup = nullptr;
  QCheckBox *SkipBox = nullptr, *SkipBox2 = nullptr, *AutoRef = nullptr;
  QCheckBox* extgrid = nullptr;
  QGroupBox* FlatGroupBox1 = nullptr;
  QCheckBox *BlinkExtreme = nullptr, *BlinkBid = nullptr, *BlinkTradeBid = nullptr, *BlinkTradeExt = nullptr;
  QCheckBox* LoadWindows = nullptr;
  QCheckBox* LoadOps = nullptr;
  QLineEdit* editbox = nullptr;
  QPushButton *SetSound = nullptr, *DoEditDefaultReaction = nullptr;
  QCheckBox* AutoRefAl = nullptr;
  QCheckBox *dldatabase_start = nullptr, *dlupdate_auto = nullptr, *dlupdateask = nullptr;
  QComboBox* dlupdate_time = nullptr;
  QCheckBox* netsimul = nullptr;
  QCheckBox* ScanDown = nullptr;
  QSpinBox* scidrc = nullptr;
  QPushButton* reset_ = nullptr;
  QWidget* adminpanel = nullptr;
  QPushButton *reinitdb = nullptr, *Chartexport = nullptr, *prodindi = nullptr;
  // The caption bar "Settings": its caption and its close, roll-up and stay-on-top buttons.
  QFrame* FormCaption = nullptr;
  QLabel* CaptionLabel = nullptr;
  QPushButton *CloseButton = nullptr, *RollButton = nullptr, *OnTopButton = nullptr;
  // Whether the caption bar shows the active (red) picture.
  bool CaptionActive() const { return captionActive_; }
  bool RolledUp() const { return rolledUp_; }

 public slots:
  void PanelsChange(QTreeWidgetItem* current);
  // "Reset all Settings": settings.ini deleted and loaded twice.
  void reset_Click();
  void reinitdbClick();
  void FormActivate();
  void FormDeactivate();
  void RollClick();
  void OnTopClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QWidget* AddPage(const char* name);
  QCheckBox* AddCheck(QWidget* page, const char* name, const char* caption, std::function<void(bool)> onClick);
  QSpinBox* AddSpin(QWidget* page, const char* name, const char* label, int min, int max,
                    std::function<void(int)> onChange);
  void BuildPages();
  void BuildTree();
  void BuildCaptionBar();
  void PaintCaption();
  // Runs a key write; a failure is kept rather than thrown through Qt.
  void Write(const std::function<void()>& write);
  void WriteBool(const char* section, const char* key, bool value);
  void WriteInt(const char* section, const char* key, int value);
  void WriteText(const char* section, const char* key, const std::string& value);

  void alwaysconfirmClick(bool checked);
  void dldatabase_startClick(bool checked);
  void dlupdate_timeChange(int index);
  void DtkSupportClick(bool checked);
  void QuoteSupClick(bool checked);
  void YhoSupportClick(bool checked);
  void StaticText4Click();
  void SetSoundClick();
  void TimeFrameBoxClickCheck(QListWidgetItem* item);
  void RaiseQuoteSupportChanged();

  std::unique_ptr<Ui::Tsettingsform> ui;
  std::string lastError_;
  bool showing_ = false;  // ShowGlobals is filling the controls: no handler writes
  bool captionActive_ = true;
  bool rolledUp_ = false;
  TWordList indexStocks_;  // as FormCreate got them, for a reset
};

}  // namespace quorin
