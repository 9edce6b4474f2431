# Demonstration settings for a new install folder, so that the first run shows
# whole mould cycles: both detects of the normal mode judged 0.5 s after the
# mould opens, colour views judged on their grey plane, the zoom slider
# offered, production statistics counted (the bar's statistics button), and
# on every camera one black-area ROI per detect over the plate
# between the cavities (a dark blob there fails the part). Written once, into
# the factory PARAM.db the install folder started from; an install folder
# with ROIs of its own is left alone.
# Sourced by scripts/run.sh after 30-cameras.sh.
demo_db="$inst/PARAM.db"
if [ ! -e "$inst/.run-demo" ] && [ -f "$demo_db" ] &&
  [ "$(sqlite3 "$demo_db" "select count(*) from cameraparam where value <> ''")" = 0 ]; then
  colours='[{"isColors":1},{"isColors":1},{"isColors":1},{"isColors":1},{"isColors":1},{"isColors":1},{"isColors":1},{"isColors":1}]'
  # Screen coordinates of a 1920x1080 screen: image x 295..345, y 60..420 of
  # the 640x480 frames.
  roi='{"roi_type":"rect","func_type_id":4,"roi_infos":[885,135,150,810],"func_params":[40,0,100,0]}'
  rois="{\"rois\":[$(printf '%s' "$roi" | sed 's/^{/{"detect_index":0,"roi_index":0,/'),$(printf '%s' "$roi" | sed 's/^{/{"detect_index":1,"roi_index":0,/')]}"
  {
    echo "BEGIN;"
    echo "UPDATE sysparam SET value = json_set(value, '\$.isUse0', 1, '\$.trigInDelay', json('[5,5,0,0,0,0,0,0,0]'),"
    echo "  '\$.isGrayHue', 1, '\$.isUseMScale', 1, '\$.minSpot', 1, '\$.isUseBlackArea', 1,"
    echo "  '\$.numTemp', 2, '\$.numPicNG', 50, '\$.numPicOK', 50, '\$.isUseStatistics', 1,"
    echo "  '\$.cameras', json('$colours')) WHERE name = 'paramsjson';"
    for ((c = 0; c < 8; c++)); do
      echo "INSERT OR REPLACE INTO cameraparam VALUES('camera$c', '$rois');"
    done
    echo "COMMIT;"
  } | sqlite3 -bail "$demo_db"
  touch "$inst/.run-demo"
  echo "Demonstration settings written into $demo_db (one black-area ROI per camera and detect)."
fi
