#pragma once

#include "Common/Forms/BaseModalForm.h"

#include <memory>

class TElasticField;

namespace Ui
{
class TfmFieldEdit;
}

// Asks for one field of a mapping: name, type, store flag, ignore-above
// length and date format. Only the rows that apply to the chosen type are
// shown: "Ignore Above" for "text" and "keyword" (and while no type is
// chosen), "Format" for "date", the form being shorter without it.
//
// Opened with a field it shows that field; opened without one it starts
// from the values last accepted, kept under the form key "FieldEdit"
// ("Type" as the item index, "Store" as "T"/"F", "IgnoreAbove", "Format";
// never the name). Every accepted field rewrites them; Cancel writes nothing.
// The dialog works on its own copy of the field; the caller copies
// ElasticField() before it frees the dialog.
class TfmFieldEdit : public TfmBaseModalForm
{
  Q_OBJECT

public:
  explicit TfmFieldEdit(QWidget* AOwner = nullptr, const TElasticField* AField = nullptr);
  ~TfmFieldEdit() override;

  TElasticField* ElasticField() const { return FElasticField.get(); }

  static const QString FormKey;
  // The types offered, in the order of the type list (the index is what the settings keep).
  static const QStringList& FieldTypes();

protected:
  bool ValidateForm() override;

private Q_SLOTS:
  void cbTypeChange();

private:
  void UpdateLayout();
  void ShowField();
  void StoreField();
  void SaveDefaults();
  void LoadDefaults();
  void SetFormHeight(int AHeight);

  std::unique_ptr<Ui::TfmFieldEdit> FUi;
  std::unique_ptr<TElasticField> FElasticField;
  int FFormHeight = 0; // the height with the Format row shown
};
