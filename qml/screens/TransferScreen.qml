import QtQml
import Kitewave

// The transfer screen: for now its title bar only. While it exists the
// transfer state knows it is shown, so that no second one is pushed.
TitledScreen {
    title: "Transfer"

    Component.onCompleted: TransferProvider.isTransferScreenVisible = true
    Component.onDestruction: TransferProvider.isTransferScreenVisible = false
}
