/*
 * Fills the operators' hook structures with callbacks into the editor windows. The callbacks keep
 * references to the forms, so the forms must outlive the hooks or the hooks must be cleared first.
 */
#include "analysis/forms/editorwiring.h"

#include "analysis/_reactionoperator.h"
#include "analysis/_scanoperator.h"
#include "analysis/forms/_conditionform.h"
#include "analysis/forms/_reactiondesign.h"
#include "analysis/forms/scanformunit.h"

namespace quorin {

void BindScanEditor(TScanEditorHooks& hooks, Tscanform& form) { form.Bind(hooks); }

void BindAlertEditors(TReactionWindowHooks& hooks, TConditionForm& writer, Tscanform& scanForm,
                      Treactiondesigner& designer) {
  designer.Bind(hooks);
  hooks.EditCondition = [&writer](const TSourceAddress& event) { return writer.EditCondition(event); };
  // The writer lives for the whole run: the operator only hides it at shutdown.
  hooks.FreeConditionWriter = [&writer] { writer.hide(); };
  // All three editors hear of a deletion, since any of them may be showing the source. The
  // designer is hidden only if its logic reports true.
  hooks.SourceDeleted = [&writer, &scanForm, &designer](const TSourceAddress& deleted) {
    writer.SourceDeleted(deleted);
    scanForm.Logic().SourceDeleted(deleted);
    if (designer.Logic().SourceDeleted(deleted)) designer.hide();
  };
  // Each editor gets its own copy of the same callback.
  hooks.SetCloseCallback = [&writer, &scanForm, &designer](std::function<void(const TSourceAddress&, bool)> cb) {
    writer.Logic().CloseCallback = cb;
    scanForm.SetEditorHandler(cb);
    designer.SetCloseCallback(cb);
  };
}

}  // namespace quorin
