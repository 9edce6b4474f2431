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
    <message>
        <source>配置网卡中...</source>
        <translation>네트워크 카드 설정 중...</translation>
    </message>
    <message>
        <source>等待相机开启...</source>
        <translation>카메라 시작 대기 중...</translation>
    </message>
</context>
<context>
    <name>RiDoWizard</name>
    <message>
        <source>加载界面中...</source>
        <translation>화면 불러오는 중...</translation>
    </message>
    <message>
        <source>加载记录...</source>
        <translation>기록 불러오는 중...</translation>
    </message>
    <message>
        <source>配置通讯</source>
        <translation>통신 설정 중</translation>
    </message>
    <message>
        <source>相机打开失败，请检查连线！</source>
        <translation>카메라를 열 수 없습니다. 배선을 확인하십시오!</translation>
    </message>
    <message>
        <source>模式: </source>
        <translation>모드: </translation>
    </message>
    <message>
        <source>全部文件</source>
        <translation>모든 파일</translation>
    </message>
    <message>
        <source>测试图</source>
        <translation>테스트 이미지</translation>
    </message>
    <message>
        <source>模板图</source>
        <translation>템플릿 이미지</translation>
    </message>
    <message>
        <source>OK警报图</source>
        <translation>OK 경보 이미지</translation>
    </message>
    <message>
        <source>NG警报图</source>
        <translation>NG 경보 이미지</translation>
    </message>
    <message>
        <source>操作记录</source>
        <translation>작업 기록</translation>
    </message>
    <message>
        <source>数据导出中</source>
        <translation>데이터 내보내는 중</translation>
    </message>
    <message>
        <source>生产统计导出中%1%</source>
        <translation>생산 통계 내보내는 중 %1%</translation>
    </message>
    <message>
        <source>存图磁盘已经插入</source>
        <translation>이미지 저장 디스크가 연결되었습니다</translation>
    </message>
    <message>
        <source>警告：存图磁盘已拔出或是
接触不良，请确认！</source>
        <translation>경고: 이미지 저장 디스크가 분리되었거나
접촉 불량입니다. 확인하십시오!</translation>
    </message>
    <message>
        <source>存图磁盘已拔出或是接触不良</source>
        <translation>이미지 저장 디스크 분리 또는 접촉 불량</translation>
    </message>
    <message>
        <source>成功登录</source>
        <translation> 로그인했습니다</translation>
    </message>
    <message>
        <source>成功登出</source>
        <translation> 로그아웃했습니다</translation>
    </message>
</context>
<context>
    <name>IOStatusWidget</name>
    <message>
        <source>周期 %1 秒
</source>
        <translation>주기 %1 초
</translation>
    </message>
</context>
<context>
    <name>IndexButton</name>
    <message>
        <source>抓拍</source>
        <translation>촬영</translation>
    </message>
    <message>
        <source>连续采集</source>
        <translation>연속 취득</translation>
    </message>
    <message>
        <source>外部触发</source>
        <translation>외부 트리거</translation>
    </message>
</context>
</TS>
