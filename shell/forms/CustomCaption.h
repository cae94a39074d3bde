// The program's own title bar: caption and second caption over a background picture, the
// close, maximize, minimize and roll buttons at the right, up to five function buttons after
// the captions, dragging, rolling up to the bar, renaming in place, and the window's place as
// one line of text (WindowText).
#pragma once

#include <QFrame>
#include <QPixmap>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QToolButton;

namespace quorin {

class TCustomCaption : public QFrame {
  Q_OBJECT

 public:
  using TNotify = std::function<void(TCustomCaption* sender)>;
  using TRollEvent = std::function<void(TCustomCaption* sender, int rolled)>;
  using TRenameEvent = std::function<void(TCustomCaption* sender, std::string& text)>;
  using TMouseEvent = std::function<void(TCustomCaption* sender, Qt::MouseButton button, int x, int y)>;

  // Attaches to the owner's top: a top-level owner loses its system title bar.
  explicit TCustomCaption(QWidget* owner);

  // ---- properties ----
  void SetCaption(const std::string& text);
  const std::string& Caption() const { return caption_; }
  void SetCaptionAdd(const std::string& text);
  const std::string& CaptionAdd() const { return captionAdd_; }
  enum class TAddAlign { Left, None, Right };
  void SetCaptionAddAlign(TAddAlign align);
  void SetCaptionAddColor(const QColor& color);
  void SetCaptionAddBold(bool bold);
  void SetBackgroundImage(const QPixmap& picture);
  const QPixmap& BackgroundImage() const { return background_; }
  void SetShowButtonHints(bool show);
  void SetIcon(bool show);
  void SetRenameCaption(bool on) { renameCaption_ = on; }
  bool RenameCaption() const { return renameCaption_; }
  void SetButtonClose(bool on);
  void SetButtonMaximize(bool on);
  void SetButtonMinimize(bool on);
  void SetButtonRoll(bool on);
  // The stay-on-top button is never shown, whatever is assigned.
  void SetButtonStayOnTop(bool) {}
  bool ButtonStayOnTop() const { return false; }
  void SetButtonSave(bool on);
  void SetButtonAdd(bool on);
  void SetButtonRemove(bool on);
  void SetButtonChart(bool on);
  void SetButtonTable(bool on);
  void SetButtonSaveHint(const std::string& hint);
  void SetButtonAddHint(const std::string& hint);
  void SetButtonDelHint(const std::string& hint);
  void SetMoveAble(bool on) { moveAble_ = on; }
  bool MoveAble() const { return moveAble_; }
  void SetCaptionHeight(int height);
  int CaptionHeight() const { return captionHeight_; }
  void SetRolledUp(bool rolled);
  bool RolledUp() const { return rolledUp_; }
  bool FormOnTop() const;

  // The form's place: rectangle text, rolled up, visible.
  std::string WindowText() const;
  // Ignored unless the text has exactly three ";" fields and a readable rectangle.
  void SetWindowText(const std::string& text);

  // Accepts an open rename.
  void EndRename();
  void StartRename();
  bool Renaming() const;

  // ---- events ----
  TNotify OnIconClick, OnMaximizeClick, OnMinimizeClick, OnSaveClick, OnAddClick, OnRemoveClick, OnChartClick,
      OnTableClick, OnStayOnTopClick, OnSuggestProcessMessages, OnCloseClick;
  TRollEvent OnRollClick;
  TRenameEvent OnBeforeReanaming, OnRenamed;
  TMouseEvent OnMouseDown;

  // The parts, for the windows that show them and for tests.
  QLabel* captionLabel() const { return captionLabel_; }
  QLabel* captionAddLabel() const { return captionAddLabel_; }
  QLineEdit* renameEdit() const { return renameEdit_; }
  QToolButton* button(const char* name) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void CloseClick();
  void MaximizeClick();
  void MinimizeClick();
  void RollClick();

 private:
  QToolButton* MakeButton(const char* name, const QString& hint, int width = 16);
  void Relayout();
  void BarMouseDown(QMouseEvent* event);
  void BarDoubleClick();
  void ToggleMaximize();
  void FinishRename(bool accept);
  // Which edges of the owner window a point of it lies on (the sizing border).
  Qt::Edges BorderEdges(const QPoint& pos) const;

  std::string caption_, captionAdd_;
  TAddAlign addAlign_ = TAddAlign::Left;
  bool renameCaption_ = false;
  bool moveAble_ = true;
  bool rolledUp_ = false;
  bool iconShown_ = false;
  bool showHints_ = true;
  int captionHeight_ = 19;
  int unrolledHeight_ = 0;
  QSize savedMin_, savedMax_;
  bool shown_[9] = {true, true, false, true, false, false, false, false, false};  // close max min roll save add remove chart table
  QPoint dragOffset_;
  bool dragging_ = false;
  QPixmap background_;

  QLabel* backgroundImage_;
  QLabel* iconImage_;
  QLabel* captionLabel_;
  QLabel* captionAddLabel_;
  QLineEdit* renameEdit_;
  QToolButton* buttons_[10];
};

}  // namespace quorin
