# The network settings dialog against stand-ins: the card files live in a
# folder of the install folder that stands for the device's /etc
# (CORVANE_ADMIN_ROOT), so neither the monitor nor the card script stand-in
# (cnt_net/qelvo20_upnetcard.py) touches this machine's /etc or its network
# cards. The first opening of the dialog runs the script, which writes the
# wired file from this machine's interfaces (read only). ifconfig up/down,
# iwconfig and iwlist reach the stand-ins of tests/support/bin (recorded in
# the run's stand-in record, CORVANE_STANDIN_LOG; the Wi-Fi scan answers
# with a canned list).
# Sourced by scripts/run.sh.
export CORVANE_ADMIN_ROOT="$inst/admin-root"
for d in "$CORVANE_ADMIN_ROOT/etc/netplan" "$CORVANE_ADMIN_ROOT/etc/network"; do
  [ -d "$d" ] || mkdir -p "$d"
done
echo "Network cards: files under $CORVANE_ADMIN_ROOT/etc, card script runs logged in $CORVANE_CARD_SCRIPT_LOG"
