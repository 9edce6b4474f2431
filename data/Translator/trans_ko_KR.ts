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
    <name>CammerWidget</name>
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
        <translation>온도 검사</translation>
    </message>
    <message>
        <source>红色最小</source>
        <translation>빨강 최소</translation>
    </message>
    <message>
        <source>绿色最小</source>
        <translation>초록 최소</translation>
    </message>
    <message>
        <source>蓝色最小</source>
        <translation>파랑 최소</translation>
    </message>
    <message>
        <source>面积最小</source>
        <translation>면적 최소</translation>
    </message>
    <message>
        <source>红色最大</source>
        <translation>빨강 최대</translation>
    </message>
    <message>
        <source>绿色最大</source>
        <translation>초록 최대</translation>
    </message>
    <message>
        <source>蓝色最大</source>
        <translation>파랑 최대</translation>
    </message>
    <message>
        <source>面积最大</source>
        <translation>면적 최대</translation>
    </message>
    <message>
        <source>相似度</source>
        <translation>유사도</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>경보 면적</translation>
    </message>
    <message>
        <source>最小尺寸</source>
        <translation>최소 크기</translation>
    </message>
    <message>
        <source>缩小倍数</source>
        <translation>축소 배율</translation>
    </message>
    <message>
        <source>模板 设定中</source>
        <translation>템플릿 설정 중</translation>
    </message>
    <message>
        <source>%1次重检中</source>
        <translation>%1회 재검사 중</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>대기 중</translation>
    </message>
    <message>
        <source>取样完</source>
        <translation>샘플링 완료</translation>
    </message>
    <message>
        <source>注意：温度检测算法最多有10个顶点！</source>
        <translation>주의: 온도 검사 영역의 꼭짓점은 최대 10개입니다!</translation>
    </message>
    <message>
        <source>同步至
%1</source>
        <translation>동기화 대상
%1</translation>
    </message>
    <message>
        <source>%1图片数 %2 / %3</source>
        <translation>%1 이미지 수 %2 / %3</translation>
    </message>
    <message>
        <source> 当前CCD连接失败,
请检查连线及相机连接!</source>
        <translation> 카메라 연결에 실패했습니다.
케이블과 카메라 연결을 확인하십시오!</translation>
    </message>
    <message>
        <source>双击结束</source>
        <translation>더블 클릭으로 종료</translation>
    </message>
    <message>
        <source>%1号相机 %2%3</source>
        <translation>%1번 카메라 %2%3</translation>
    </message>
    <message>
        <source>颜色：</source>
        <translation>색상: </translation>
    </message>
    <message>
        <source>总数 %1      帧率 %2</source>
        <translation>총수 %1      프레임률 %2</translation>
    </message>
    <message>
        <source>同步参数</source>
        <translation>파라미터 동기화</translation>
    </message>
    <message>
        <source>隐藏</source>
        <translation>숨기기</translation>
    </message>
    <message>
        <source>微调</source>
        <translation>미세 조정</translation>
    </message>
    <message>
        <source>忽略点文件保存失败：%1</source>
        <translation>무시 점 파일을 저장할 수 없습니다: %1</translation>
    </message>
    <message>
        <source>模板文件保存失败：%1</source>
        <translation>템플릿 파일을 저장할 수 없습니다: %1</translation>
    </message>
</context>
<context>
    <name>InternalParamWidget</name>
    <message>
        <source>缺陷检测：灵敏度</source>
        <translation>결함 검사: 감도</translation>
    </message>
    <message>
        <source>默认值</source>
        <translation>기본값</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>최소값</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>최대값</translation>
    </message>
    <message>
        <source>缺陷检测：报警面积</source>
        <translation>결함 검사: 경보 면적</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>灵敏度设置出错，请重新设置</source>
        <translation>감도 설정이 잘못되었습니다. 다시 설정하십시오</translation>
    </message>
    <message>
        <source>报警面积设置出错，请重新设置</source>
        <translation>경보 면적 설정이 잘못되었습니다. 다시 설정하십시오</translation>
    </message>
</context>
</TS>
