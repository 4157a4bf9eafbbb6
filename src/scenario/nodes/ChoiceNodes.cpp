// The choice objects of a select block and the marks of the cases taken.

#include "decor/ObjectBase.h"
#include "gamedata/base/ShareData.h"
#include "scenario/ScenarioParseContext.h"
#include "scenario/nodes/NodeExecutors.h"
#include "scenario/nodes/NodeHost.h"

// Shows the choices of a select block in a column with a spacing of 100 and remembers which were
// taken. One item stands at 300, three at 200, 300 and 400, two at 350 and 450. Marks are written
// and read under the same key of script path, node number and case index, so the three must agree
// in both executors.
int32_t SelectItemY(int32_t count, int32_t index) {
  // Two items stand a further 100 lower than the rule gives.
  const int32_t first = (100 - 100 * count) / 2 + 300 + (count == 2 ? 100 : 0);
  return first + 100 * index;
}

void ExecuteSelectItemNode(const SelectItemNode& node, NodeHost& host) {
  const std::vector<SelectItemNode::Item>& items = node.Items();
  const int32_t count = static_cast<int32_t>(items.size());
  if (count < 1) return;
  const ShareData& share = GetShareData();
  const std::string script = host.ScenarioPath().String();
  for (int32_t i = 0; i < count; ++i) {
    CommandValue entry("CSelectItem");
    entry.AddInt("number", i);
    entry.AddString("text", items[static_cast<size_t>(i)].text);
    // The loop index serves as the case index of the mark.
    entry.AddBool("selected", share.HasItemMark(script, node.Number(), i));
    host.AttachAndShow(items[static_cast<size_t>(i)].name,
                       new ObjectBase(400, SelectItemY(count, i), 200, Path(kAdventureSubScript), entry));
  }
}

void ExecuteSystemMarkNode(const SystemMarkNode& node) {
  GetShareData().SetItemMark(node.Script().String(), node.Number(), node.CaseIndex());
}
