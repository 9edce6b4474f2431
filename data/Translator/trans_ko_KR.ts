<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="zh_CN">
<context>
    <name>CComp_DialogFrame</name>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>CComp_ProgressDialog</name>
    <message>
        <source>please wait...</source>
        <translation>잠시 기다려 주십시오...</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>CComp_SimpMsgBox</name>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>CammerSingleton</name>
    <message>
        <source>颜色斑点</source>
        <translation>색상 반점</translation>
    </message>
    <message>
        <source>AI缺陷</source>
        <translation>AI 결함</translation>
    </message>
    <message>
        <source>温度检测</source>
        <translation>온도 검출</translation>
    </message>
    <message>
        <source>最小面积</source>
        <translation>최소 면적</translation>
    </message>
    <message>
        <source>最大面积</source>
        <translation>최대 면적</translation>
    </message>
    <message>
        <source>最小灰度</source>
        <translation>최소 계조</translation>
    </message>
    <message>
        <source>最大灰度</source>
        <translation>최대 계조</translation>
    </message>
    <message>
        <source>灵敏度</source>
        <translation>감도</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>경보 면적</translation>
    </message>
    <message>
        <source>过滤尺寸</source>
        <translation>필터 크기</translation>
    </message>
    <message>
        <source>%1次检测</source>
        <translation>%1차 검사</translation>
    </message>
    <message>
        <source>成品检测</source>
        <translation>제품 검사</translation>
    </message>
    <message>
        <source>模腔检测</source>
        <translation>금형 검사</translation>
    </message>
    <message>
        <source>确定要同步%1参数到%2吗？</source>
        <translation>%1 파라미터를 %2(으)로 동기화하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>EditAutoFocusBox</name>
    <message>
        <source>缩小</source>
        <translation>축소</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>확대</translation>
    </message>
</context>
<context>
    <name>ExportDataSelectDlg</name>
    <message>
        <source>导出</source>
        <translation>내보내기</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>종료</translation>
    </message>
    <message>
        <source>未选择要导出的文件，请重新选择</source>
        <translation>내보낼 파일이 선택되지 않았습니다.
다시 선택하십시오</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>否</source>
        <translation>아니오</translation>
    </message>
    <message>
        <source>是</source>
        <translation>예</translation>
    </message>
</context>
<context>
    <name>NumCharInput</name>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>未登录</source>
        <translation>로그인 안 됨</translation>
    </message>
    <message>
        <source>系统未检测到相机，请检查连线及相机！
是否确认进入系统？</source>
        <translation>카메라가 감지되지 않았습니다. 배선과 카메라를 확인하십시오!
시스템에 진입하시겠습니까?</translation>
    </message>
    <message>
        <source>系统检测相机数量增加，
是否重新启动确认变更？</source>
        <translation>카메라 수가 늘어난 것을 감지했습니다.
다시 시작하여 변경을 확정하시겠습니까?</translation>
    </message>
    <message>
        <source>系统检测到相机数量减少，请排查原因！
是否确认进入系统？</source>
        <translation>카메라 수가 줄어든 것을 감지했습니다. 원인을 확인하십시오!
시스템에 진입하시겠습니까?</translation>
    </message>
    <message>
        <source>系统检测到当前相机已被更换，
是否重新启动进行加载？</source>
        <translation>카메라가 교체된 것을 감지했습니다.
다시 시작하여 로드하시겠습니까?</translation>
    </message>
    <message>
        <source>输入%1</source>
        <translation>입력%1</translation>
    </message>
    <message>
        <source>输出%1</source>
        <translation>출력%1</translation>
    </message>
    <message>
        <source>闭合</source>
        <translation>닫힘</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>열림</translation>
    </message>
    <message>
        <source>%1由%2转为%3，%2的持续时间为%4秒</source>
        <translation>%1: %2에서 %3(으)로 바뀜, %2 지속 시간 %4초</translation>
    </message>
</context>
<context>
    <name>Slider</name>
    <message>
        <source>+ 1</source>
        <translation>+ 1</translation>
    </message>
    <message>
        <source>- 1</source>
        <translation>- 1</translation>
    </message>
</context>
<context>
    <name>SplashFrame</name>
    <message>
        <source>程序加载中..</source>
        <translation>프로그램 로드 중..</translation>
    </message>
</context>
<context>
    <name>WarnDialog</name>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>相机等待完毕...</source>
        <translation>카메라 대기 완료...</translation>
    </message>
    <message>
        <source>加载应用程序...</source>
        <translation>애플리케이션 로드...</translation>
    </message>
</context>
<context>
    <name>DateSeletDialog</name>
    <message>
        <source>时间：</source>
        <translation>기간:</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>사용자 지정</translation>
    </message>
    <message>
        <source>1天</source>
        <translation>1일</translation>
    </message>
    <message>
        <source>7天</source>
        <translation>7일</translation>
    </message>
    <message>
        <source>1个月</source>
        <translation>1개월</translation>
    </message>
    <message>
        <source>6个月</source>
        <translation>6개월</translation>
    </message>
    <message>
        <source>1年</source>
        <translation>1년</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>시작 날짜</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>종료 날짜</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>StatisticsWidget</name>
    <message>
        <source>到</source>
        <translation>~</translation>
    </message>
    <message>
        <source>早班: 从</source>
        <translation>주간: 시작</translation>
    </message>
    <message>
        <source>晚班: 从</source>
        <translation>야간: 시작</translation>
    </message>
    <message>
        <source>开始生产统计数据导出
导出进度可在主界面右下角查看</source>
        <translation>생산 통계 내보내기를 시작했습니다.
진행 상황은 메인 화면 오른쪽 아래에 표시됩니다.</translation>
    </message>
    <message>
        <source>生产统计数据导出失败，请检查U盘后重试！</source>
        <translation>생산 통계 내보내기에 실패했습니다. USB 디스크를 확인한 후 다시 시도하십시오!</translation>
    </message>
</context>
<context>
    <name>StatisticsWiring</name>
    <message>
        <source>生产统计导出中%1%</source>
        <translation>생산 통계 내보내는 중 %1%</translation>
    </message>
</context>
</TS>
